// Prints what SYSRSTSTAT says caused this start ("reset 1" after power-on), clears it, then
// waits for a command on UART0: 'r' asks for a system reset (SYSRESETREQ), 'w' starts the
// watchdog with a time-out of about 10 ms and never feeds it, 'i' hands the chip to the ISP
// loader through IAP.
#include "LPC8xx.h"
#include "serial_start.h"

int main(void) {
    serialStart();
    uint32_t cause = LPC_SYSCON->SYSRSTSTAT;
    LPC_SYSCON->SYSRSTSTAT = cause;
    printf("reset %x\n", cause);
    for (;;) {
        const char c = uart0ReceiveChar();
        if (c == 'r') {
            *reinterpret_cast<volatile uint32_t *>(0xE000ED0C) = 0x05FA0004; // AIRCR
        } else if (c == 'i') {
            uint32_t command[1] = {57}, result[1];
            reinterpret_cast<void (*)(uint32_t *, uint32_t *)>(0x1FFF1FF1)(command, result);
        } else if (c == 'w') {
            LPC_SYSCON->SYSAHBCLKCTRL = LPC_SYSCON->SYSAHBCLKCTRL | SYSAHBCLKCTRL_WWDT;
            LPC_SYSCON->WDTOSCCTRL = 1u << WDTOSCCTRL_FREQSEL_SHIFT; // 75 kHz counted
            LPC_SYSCON->PDRUNCFG = LPC_SYSCON->PDRUNCFG & ~PDRUNCFG_WDTOSC;
            LPC_WWDT->TC = 750;
            LPC_WWDT->MOD = WWDT_MOD_WDEN | WWDT_MOD_WDRESET;
            LPC_WWDT->FEED = 0xAA;
            LPC_WWDT->FEED = 0x55;
        }
    }
}
