// Says "start" on USART0 and then "one" on USART1, whose TXD the switch matrix puts on PIO0_2
// (freed from SWDIO), at the same 115200 baud from the shared fractional divider; then sleeps.
#include "LPC8xx.h"
#include "serial_start.h"

int main(void) {
    serialStart();
    pinsFreeSwd();
    enableAndReset(SYSAHBCLKCTRL_UART1, PRESETCTRL_UART1);
    LPC_USART1->BRG = LPC_USART0->BRG;
    LPC_USART1->CFG = USART_CFG_DATALEN_8 | USART_CFG_ENABLE;
    LPC_SWM->PINASSIGN1 = PINASSIGN_NONE | 2u << PINASSIGN1_U1_TXD_SHIFT |
                          PINASSIGN_NONE << PINASSIGN1_U1_RXD_SHIFT | PINASSIGN_NONE << 24;
    for (const char *c = "one\n"; *c != 0; ++c) {
        while (!(LPC_USART1->STAT & USART_STAT_TXRDY)) {
        }
        LPC_USART1->TXDATA = uint8_t(*c);
    }
    for (;;) {
        __asm__ volatile("wfi");
    }
}
