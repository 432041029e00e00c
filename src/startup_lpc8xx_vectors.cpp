// The vector table, the same in every start-up: the initial stack pointer, then the handlers of
// the core exceptions 1 to 15 and of the device interrupts 0 to 31 (as Thumb addresses), 0 in a
// reserved entry.
#include "startup_lpc8xx.h"

extern "C" unsigned int _vStackTop; // defined by the linker script

namespace {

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

} // namespace

LPC_API_BEGIN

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

LPC_API_END
