// Prints a line, then sleeps between received characters: the UART0 receive interrupt wakes the
// core and echoes each one. Only what comes in on the serial line can wake it.
#include "LPC8xx.h"
#include "serial_start.h"

extern "C" void UART0_IRQHandler(void) {
    uart0SendChar(char(uart0ReceiveChar()));
}

int main(void) {
    serialStart();
    LPC_USART0->INTENSET = USART_STAT_RXRDY;
    for (;;) {
        __asm__ volatile("wfi");
    }
}
