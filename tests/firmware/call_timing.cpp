// Calls of known cycle counts in a loop, with SysTick interrupting them every 100 cycles; its
// handler pends PendSV, which follows it by tail-chaining and returns by POP. For the
// instruction trace, the profile and the timing of calls.
#include <stdint.h>

extern "C" {

// movs, adds, bx lr.
__attribute__((naked, noinline)) void leaf() {
    __asm__ volatile(".syntax unified\n"
                     "movs r0, #1\n"
                     "adds r0, r0, #2\n"
                     "bx lr\n");
}

// push {lr}, twice bl leaf, pop {pc}.
__attribute__((naked, noinline)) void twice() {
    __asm__ volatile("push {lr}\n"
                     "bl leaf\n"
                     "bl leaf\n"
                     "pop {pc}\n");
}

// Two literal loads and a store to ICSR (PENDSVSET), bx lr.
__attribute__((naked)) void SysTick_Handler() {
    __asm__ volatile("ldr r0, =0xE000ED04\n"
                     "ldr r1, =0x10000000\n"
                     "str r1, [r0]\n"
                     "bx lr\n"
                     ".ltorg\n");
}

// push {r4, lr}, pop {r4, pc}: a return by POP.
__attribute__((naked)) void PendSV_Handler() {
    __asm__ volatile("push {r4, lr}\n"
                     "pop {r4, pc}\n");
}
}

namespace {

volatile uint32_t &reg(uint32_t address) {
    return *reinterpret_cast<volatile uint32_t *>(address);
}

} // namespace

int main(void) {
    reg(0xE000E014) = 100 - 1; // SYST_RVR
    reg(0xE000E018) = 0;       // SYST_CVR
    reg(0xE000E010) = 7;       // SYST_CSR: core clock, interrupt, enabled
    for (;;)
        twice();
}
