// Waits in a Thread-mode loop on the spot with SysTick counting; its interrupt enters the
// default SysTick handler, which loops.
#include "serial_start.h"

#include <stdint.h>

namespace {

volatile uint32_t &reg(uint32_t address) {
    return *reinterpret_cast<volatile uint32_t *>(address);
}

} // namespace

int main(void) {
    serialStart();
    reg(0xE000E014) = 24000 - 1; // SYST_RVR: a 1 ms period at 24 MHz
    reg(0xE000E018) = 0;         // SYST_CVR
    reg(0xE000E010) = 7;         // SYST_CSR: core clock, interrupt, enabled
    for (;;) {
    }
}
