// Echo: reads lines on UART0 (115200 baud, 8N1, RXD on PIO0_0) and writes each back with printf
// (TXD on PIO0_4), with the line ending it came with. A line longer than the buffer comes back
// in pieces. Reception is buffered by the receive interrupt, so that the next line keeps coming
// in while one is printed: a pasted block comes back whole up to the receive buffer's size.
#include "LPC8xx.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"
#include "uart_rx.h"

namespace {

constexpr uint32_t BAUD_RATE = 115200;
constexpr uint32_t LINE_LENGTH = 80;
constexpr uint32_t UART0_PINS = 4u << PINASSIGN0_U0_TXD_SHIFT | 0u << PINASSIGN0_U0_RXD_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_RTS_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_CTS_SHIFT;

bool endsLine(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

extern "C" void UART0_IRQHandler(void) {
    uart0ReceiveInterrupt();
}

extern "C" int main(void) {
    SystemCoreClockUpdate();
    uart0Init(BAUD_RATE);
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM);
    LPC_SWM->PINASSIGN0 = UART0_PINS;
    uart0ReceiveBufferStart();

    char line[LINE_LENGTH + 1];
    for (;;) {
        uint32_t length = 0;
        char c;
        do {
            c = uart0ReadBuffered();
            line[length++] = c;
        } while (!endsLine(c) && length < LINE_LENGTH);
        line[length] = '\0';
        printf("%s", line);
    }
}
