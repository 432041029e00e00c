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

// The device entries are taken by position: the list must give IRQ 0 to 31 in order.
#define LPC810_IRQ_NUMBER(number, ...) number,
constexpr unsigned listedIrqs[] = {LPC810_DEVICE_IRQS(LPC810_IRQ_NUMBER, LPC810_IRQ_NUMBER)};
#undef LPC810_IRQ_NUMBER

consteval bool listedInOrder() {
    unsigned expected = 0;
    for (unsigned irq : listedIrqs)
        if (irq != expected++)
            return false;
    return expected == 32;
}
static_assert(listedInOrder(), "LPC810_DEVICE_IRQS must list IRQ 0 to 31 in order");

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

#define WEAK_DEVICE_DEFAULT(number, name) WEAK_DEFAULT(name##_IRQHandler);
LPC810_DEVICE_IRQS(WEAK_DEVICE_DEFAULT, LPC810_SKIP_RESERVED)
#undef WEAK_DEVICE_DEFAULT

// Entry 0 is the initial stack pointer, every other entry a handler (Thumb address) or 0 for a
// reserved slot.
union VectorEntry {
    const void *stack;
    void (*handler)(void);
};

#define LPC810_DEVICE_ENTRY(number, name) {.handler = name##_IRQHandler},
#define LPC810_RESERVED_ENTRY(number) {},

extern
    __attribute__((section(".isr_vector"), used)) constinit const VectorEntry g_pfnVectors[48] = {
        {.stack = &_vStackTop},         // Initial stack pointer
        {.handler = ResetISR},          // Exception 1: Reset
        {.handler = NMI_Handler},       // Exception 2: NMI
        {.handler = HardFault_Handler}, // Exception 3: HardFault
        {},                             // Exception 4: reserved
        {},                             // Exception 5: reserved
        {},                             // Exception 6: reserved
        {},                             // Exception 7: reserved
        {},                             // Exception 8: reserved
        {},                             // Exception 9: reserved
        {},                             // Exception 10: reserved
        {.handler = SVCall_Handler},    // Exception 11: SVCall
        {},                             // Exception 12: reserved
        {},                             // Exception 13: reserved
        {.handler = PendSV_Handler},    // Exception 14: PendSV
        {.handler = SysTick_Handler},   // Exception 15: SysTick
        // Exceptions 16 to 47: IRQ 0 to 31, one entry per line of LPC810_DEVICE_IRQS.
        LPC810_DEVICE_IRQS(LPC810_DEVICE_ENTRY, LPC810_RESERVED_ENTRY)};

#undef LPC810_DEVICE_ENTRY
#undef LPC810_RESERVED_ENTRY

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
