// USART0 reception into a ring buffer by the receive interrupt. `in` counts the characters the
// interrupt put in, `out` those the main loop took; both only grow (wrapping at 2^32), each is
// written on one side only, and in - out is the fill.
#include "uart_rx.h"

#include "LPC8xx.h"
#include "uart.h"

namespace {

static_assert((UART0_RX_BUFFER_SIZE & (UART0_RX_BUFFER_SIZE - 1)) == 0);

char buffer[UART0_RX_BUFFER_SIZE];
volatile uint32_t in;   // by the interrupt
volatile uint32_t out;  // by the main loop
volatile uint32_t lost; // by the interrupt

} // namespace

LPC_API_BEGIN

void uart0ReceiveBufferStart(void) {
    NVIC_DisableIRQ(UART0_IRQn);
    in = 0;
    out = 0;
    lost = 0;
    LPC_USART0->INTENSET = USART_STAT_RXRDY;
    NVIC_EnableIRQ(UART0_IRQn);
}

void uart0ReceiveInterrupt(void) {
    while (uart0CharReceived() != 0) {
        const char c = uart0ReceiveChar();
        const uint32_t at = in;
        if (at - out == UART0_RX_BUFFER_SIZE) {
            lost = lost + 1;
            continue;
        }
        buffer[at & (UART0_RX_BUFFER_SIZE - 1)] = c;
        in = at + 1;
    }
}

uint32_t uart0BufferedCount(void) {
    return in - out;
}

char uart0ReadBuffered(void) {
    const uint32_t at = out;
    while (in == at) {
    }
    const char c = buffer[at & (UART0_RX_BUFFER_SIZE - 1)];
    out = at + 1;
    return c;
}

uint32_t uart0BufferLost(void) {
    return lost;
}

LPC_API_END
