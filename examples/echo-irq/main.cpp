// Echo by interrupt: the UART0 receive interrupt moves each character into a ring buffer and the
// main loop sends them back in order (115200 baud, 8N1, RXD on PIO0_0, TXD on PIO0_4). Sending
// takes as long as receiving, so a burst at the full line rate comes back whole.
#include "LPC8xx.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t BAUD_RATE = 115200;
constexpr uint32_t RING_SIZE = 16; // a power of two
constexpr uint32_t UART0_PINS = 4u << PINASSIGN0_U0_TXD_SHIFT | 0u << PINASSIGN0_U0_RXD_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_RTS_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_CTS_SHIFT;

char ring[RING_SIZE];
volatile uint32_t received; // characters put into the ring, written by the interrupt only
uint32_t sent;              // characters taken out, by the main loop only

} // namespace

extern "C" void UART0_IRQHandler(void) {
    while (uart0CharReceived() != 0) {
        ring[received & (RING_SIZE - 1)] = uart0ReceiveChar();
        received = received + 1;
    }
}

extern "C" int main(void) {
    SystemCoreClockUpdate();
    uart0Init(BAUD_RATE);
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM);
    LPC_SWM->PINASSIGN0 = UART0_PINS;
    LPC_USART0->INTENSET = USART_STAT_RXRDY;

    for (;;) {
        if (sent != received) {
            uart0SendChar(ring[sent & (RING_SIZE - 1)]);
            ++sent;
        }
    }
}
