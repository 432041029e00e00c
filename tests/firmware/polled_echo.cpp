// Echoes each byte as it comes, by polling: the receive wait spins on USART0's STAT until RXRDY
// and the transmit wait until TXRDY (115200 baud, RXD on PIO0_0, TXD on PIO0_4).
#include "pins.h"
#include "system_LPC8xx.h"
#include "uart.h"

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    pinsUart0(4, 0);
    for (;;)
        uart0SendChar(uart0ReceiveChar());
}
