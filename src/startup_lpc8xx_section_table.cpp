// Start-up with section tables: the reset handler walks the data and bss tables that the linker
// script places behind the vector table, then runs the clock setup and main. A loop of its own
// for each core exception; the device interrupts share IntDefaultHandler's.
//
// A build that defines LPC810_NO_CLOCK_SETUP leaves the clock setup out, so the core stays on
// the 12 MHz internal RC oscillator.
#include "main.h"
#include "startup_lpc8xx.h"
#include "startup_lpc8xx_defaults.h"
#include "startup_lpc8xx_ram.h"
#include "system_LPC8xx.h"

// Defined by the linker script: a data entry is three words (load address, SRAM address, length
// in bytes), a bss entry two (SRAM address, length), and the bss table follows the data table.
extern "C" {
extern const unsigned int __data_section_table[];
extern const unsigned int __data_section_table_end[];
extern const unsigned int __bss_section_table_end[];
}

namespace {

inline void clockSetup() {
#if !defined(LPC810_NO_CLOCK_SETUP)
    SystemInit();
#endif
}

} // namespace

LPC_API_BEGIN

void IntDefaultHandler(void) {
    loopForever();
}

WEAK_LOOP(NMI_Handler)
WEAK_LOOP(HardFault_Handler)
WEAK_LOOP(SVCall_Handler)
WEAK_LOOP(PendSV_Handler)
WEAK_LOOP(SysTick_Handler)
DEVICE_DEFAULT_HANDLERS

__attribute__((noinline)) void data_init(unsigned int romstart, unsigned int start,
                                         unsigned int len) {
    const unsigned int *source = reinterpret_cast<const unsigned int *>(romstart);
    unsigned int *dest = reinterpret_cast<unsigned int *>(start);
    for (unsigned int offset = 0; offset < len; offset += 4)
        *dest++ = *source++;
}

__attribute__((noinline)) void bss_init(unsigned int start, unsigned int len) {
    unsigned int *dest = reinterpret_cast<unsigned int *>(start);
    for (unsigned int offset = 0; offset < len; offset += 4)
        *dest++ = 0;
}

void ResetISR(void) {
    // One walk over both tables: the bss entries start where the data entries end.
    const unsigned int *entry = __data_section_table;
    while (address(entry) < address(__data_section_table_end)) {
        data_init(entry[0], entry[1], entry[2]);
        entry += 3;
    }
    while (address(entry) < address(__bss_section_table_end)) {
        bss_init(entry[0], entry[1]);
        entry += 2;
    }
    clockSetup();
    main();
    loopForever();
}

LPC_API_END
