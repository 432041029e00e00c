// Starts the watchdog with a time-out of 100 ms and never feeds it: every restart prints what
// SYSRSTSTAT says caused it, then clears it.
#include "LPC8xx.h"
#include "serial_start.h"

int main(void) {
    serialStart();
    uint32_t cause = LPC_SYSCON->SYSRSTSTAT;
    LPC_SYSCON->SYSRSTSTAT = cause;
    printf("reset %x\n", cause);
    LPC_SYSCON->SYSAHBCLKCTRL = LPC_SYSCON->SYSAHBCLKCTRL | SYSAHBCLKCTRL_WWDT;
    LPC_SYSCON->WDTOSCCTRL = 1u << WDTOSCCTRL_FREQSEL_SHIFT; // 0.6 MHz / 2: 75 kHz counted
    LPC_SYSCON->PDRUNCFG = LPC_SYSCON->PDRUNCFG & ~PDRUNCFG_WDTOSC;
    LPC_WWDT->TC = 7500;
    LPC_WWDT->MOD = WWDT_MOD_WDEN | WWDT_MOD_WDRESET;
    LPC_WWDT->FEED = 0xAA;
    LPC_WWDT->FEED = 0x55;
    for (;;) {
        __asm__ volatile("wfi");
    }
}
