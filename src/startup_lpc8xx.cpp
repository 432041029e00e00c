// Start-up: the vector table, the reset handler and the default exception handlers.
//
// The build picks the RAM initialisation with one of
//   LPC810_STARTUP_SECTION_TABLE  walk the section tables that the linker script generates,
//   LPC810_STARTUP_BOUNDS_WORD    copy and zero between the sections' start and end, by words,
//   LPC810_STARTUP_BOUNDS_BYTE    the same by bytes, with one loop for every default handler,
//   LPC810_STARTUP_REGION_TABLE   clock setup first, then the region-table run-time start;
// and LPC810_NO_CLOCK_SETUP leaves the core on the 12 MHz internal RC oscillator.
#include "startup_lpc8xx.h"

#include "main.h"
#include "system_LPC8xx.h"

#include <stdint.h>

extern "C" {

// Defined by the linker script.
extern unsigned int _vStackTop;
#if defined(LPC810_STARTUP_SECTION_TABLE)
extern const unsigned int __data_section_table[];
extern const unsigned int __data_section_table_end[];
extern const unsigned int __bss_section_table_end[];
#elif defined(LPC810_STARTUP_BOUNDS_WORD) || defined(LPC810_STARTUP_BOUNDS_BYTE)
extern const unsigned int _data_load[];
extern unsigned int _data[], _edata[], _bss[], _ebss[];
#elif defined(LPC810_STARTUP_REGION_TABLE)
// The run-time start: sets the stack pointer, initialises RAM from its region table, enters main.
[[noreturn]] void __main(void);
#endif

} // extern "C"

namespace {

[[noreturn]] inline void loopForever() {
    for (;;) {
        __asm__ volatile("");
    }
}

#if !defined(LPC810_STARTUP_REGION_TABLE)
uintptr_t address(const void *p) {
    return reinterpret_cast<uintptr_t>(p);
}
#endif

} // namespace

#define WEAK_DEFAULT(name) void name(void) __attribute__((weak, alias("IntDefaultHandler")))
#define WEAK_LOOP(name)                                                                            \
    __attribute__((weak)) void name(void) {                                                        \
        loopForever();                                                                             \
    }

LPC_API_BEGIN

void IntDefaultHandler(void) {
    loopForever();
}

#if defined(LPC810_STARTUP_BOUNDS_BYTE)
WEAK_DEFAULT(NMI_Handler);
WEAK_DEFAULT(HardFault_Handler);
WEAK_DEFAULT(SVCall_Handler);
WEAK_DEFAULT(PendSV_Handler);
WEAK_DEFAULT(SysTick_Handler);
#else
#if defined(LPC810_STARTUP_REGION_TABLE)
WEAK_DEFAULT(NMI_Handler);
#else
WEAK_LOOP(NMI_Handler)
#endif
WEAK_LOOP(HardFault_Handler)
WEAK_LOOP(SVCall_Handler)
WEAK_LOOP(PendSV_Handler)
WEAK_LOOP(SysTick_Handler)
#endif

WEAK_DEFAULT(SPI0_IRQHandler);
WEAK_DEFAULT(SPI1_IRQHandler);
WEAK_DEFAULT(UART0_IRQHandler);
WEAK_DEFAULT(UART1_IRQHandler);
WEAK_DEFAULT(UART2_IRQHandler);
WEAK_DEFAULT(I2C_IRQHandler);
WEAK_DEFAULT(SCT_IRQHandler);
WEAK_DEFAULT(MRT_IRQHandler);
WEAK_DEFAULT(CMP_IRQHandler);
WEAK_DEFAULT(WDT_IRQHandler);
WEAK_DEFAULT(BOD_IRQHandler);
WEAK_DEFAULT(WKT_IRQHandler);
WEAK_DEFAULT(PININT0_IRQHandler);
WEAK_DEFAULT(PININT1_IRQHandler);
WEAK_DEFAULT(PININT2_IRQHandler);
WEAK_DEFAULT(PININT3_IRQHandler);
WEAK_DEFAULT(PININT4_IRQHandler);
WEAK_DEFAULT(PININT5_IRQHandler);
WEAK_DEFAULT(PININT6_IRQHandler);
WEAK_DEFAULT(PININT7_IRQHandler);

// Entry 0 is the initial stack pointer, every other entry a handler (Thumb address) or 0 for a
// reserved slot.
union VectorEntry {
    const void *stack;
    void (*handler)(void);
};

extern
    __attribute__((section(".isr_vector"), used)) constinit const VectorEntry g_pfnVectors[48] = {
        {.stack = &_vStackTop},
        {.handler = ResetISR},
        {.handler = NMI_Handler},
        {.handler = HardFault_Handler},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {.handler = SVCall_Handler},
        {},
        {},
        {.handler = PendSV_Handler},
        {.handler = SysTick_Handler},
        // Device interrupts 0 to 31.
        {.handler = SPI0_IRQHandler},
        {.handler = SPI1_IRQHandler},
        {},
        {.handler = UART0_IRQHandler},
        {.handler = UART1_IRQHandler},
        {.handler = UART2_IRQHandler},
        {},
        {},
        {.handler = I2C_IRQHandler},
        {.handler = SCT_IRQHandler},
        {.handler = MRT_IRQHandler},
        {.handler = CMP_IRQHandler},
        {.handler = WDT_IRQHandler},
        {.handler = BOD_IRQHandler},
        {},
        {.handler = WKT_IRQHandler},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {.handler = PININT0_IRQHandler},
        {.handler = PININT1_IRQHandler},
        {.handler = PININT2_IRQHandler},
        {.handler = PININT3_IRQHandler},
        {.handler = PININT4_IRQHandler},
        {.handler = PININT5_IRQHandler},
        {.handler = PININT6_IRQHandler},
        {.handler = PININT7_IRQHandler},
};

#if defined(LPC810_STARTUP_SECTION_TABLE)

__attribute__((noinline)) void data_init(unsigned int romstart, unsigned int start,
                                         unsigned int len) {
    const unsigned int *pulSrc = reinterpret_cast<const unsigned int *>(romstart);
    unsigned int *pulDest = reinterpret_cast<unsigned int *>(start);
    for (unsigned int loop = 0; loop < len; loop += 4)
        *pulDest++ = *pulSrc++;
}

__attribute__((noinline)) void bss_init(unsigned int start, unsigned int len) {
    unsigned int *pulDest = reinterpret_cast<unsigned int *>(start);
    for (unsigned int loop = 0; loop < len; loop += 4)
        *pulDest++ = 0;
}

void ResetISR(void) {
    // The bss table follows the data table directly: one walk over both.
    const unsigned int *SectionTableAddr = __data_section_table;
    while (address(SectionTableAddr) < address(__data_section_table_end)) {
        data_init(SectionTableAddr[0], SectionTableAddr[1], SectionTableAddr[2]);
        SectionTableAddr += 3;
    }
    while (address(SectionTableAddr) < address(__bss_section_table_end)) {
        bss_init(SectionTableAddr[0], SectionTableAddr[1]);
        SectionTableAddr += 2;
    }
#if !defined(LPC810_NO_CLOCK_SETUP)
    SystemInit();
#endif
    main();
    loopForever();
}

#elif defined(LPC810_STARTUP_BOUNDS_WORD) || defined(LPC810_STARTUP_BOUNDS_BYTE)

void ResetISR(void) {
#if defined(LPC810_STARTUP_BOUNDS_WORD)
    using Unit = unsigned int;
#else
    using Unit = unsigned char;
#endif
    const Unit *src = reinterpret_cast<const Unit *>(_data_load);
    for (Unit *dest = reinterpret_cast<Unit *>(_data); address(dest) < address(_edata);)
        *dest++ = *src++;
    for (Unit *dest = reinterpret_cast<Unit *>(_bss); address(dest) < address(_ebss);)
        *dest++ = 0;
    SystemInit();
    main();
}

#elif defined(LPC810_STARTUP_REGION_TABLE)

// SystemInit touches no static variable, so it can run before RAM is initialised.
void ResetISR(void) {
    SystemInit();
    __main();
}

#else
#error "no start-up variant selected"
#endif

LPC_API_END
