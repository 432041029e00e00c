// USART0, polled: transmit and receive. The baud rate comes from three stages:
//   rate = clk * 256 / ((256 + FRGMULT) * 16 * (BRG + 1)), clk = SystemCoreClock / UARTCLKDIV.
#include "uart.h"

#include "LPC8xx.h"
#include "divide.h"
#include "system_LPC8xx.h"

namespace {

constexpr uint32_t UART_FRG_DENOMINATOR_MINUS_1 = 0xFF; // fractional stage divides by 1 + MULT/256
constexpr uint32_t OVERSAMPLING = 16;
constexpr uint32_t RX_STATUS_BITS = 0x1FF | USART_RXDATSTAT_FRAMERR | USART_RXDATSTAT_PARITYERR;

void waitForReceivedChar() {
    while ((LPC_USART0->STAT & USART_STAT_RXRDY) == 0) {
    }
}

} // namespace

LPC_API_BEGIN

void uart0Init(uint32_t baudRate) {
    LPC_SYSCON->UARTCLKDIV = 1;
    NVIC_DisableIRQ(UART0_IRQn);

    enableAndReset(SYSAHBCLKCTRL_UART0, PRESETCTRL_UART0);

    const uint32_t clk = divideOrZero(SystemCoreClock, LPC_SYSCON->UARTCLKDIV);
    const uint32_t perSample = clk / OVERSAMPLING;
    LPC_USART0->CFG = USART_CFG_DATALEN_8;

    // Integer divisor first, rounded down so the rate never falls below the one asked for;
    // then the fractional stage takes back what the rounding gave away. Both work from the
    // values as the registers hold them. Outside the valid range a zero divisor gives 0.
    LPC_USART0->BRG = divideOrZero(perSample, baudRate) - 1;
    LPC_SYSCON->UARTFRGDIV = UART_FRG_DENOMINATOR_MINUS_1;
    const uint32_t div1 = LPC_SYSCON->UARTFRGDIV;
    const uint32_t brg = LPC_USART0->BRG;
    const uint32_t div2 = LPC_SYSCON->UARTFRGDIV;
    LPC_SYSCON->UARTFRGMULT =
        divideOrZero(perSample * (div1 + 1), baudRate * (brg + 1)) - (div2 + 1);

    LPC_USART0->STAT = USART_STAT_DELTACTS | USART_STAT_DELTARXBRK;
    NVIC_EnableIRQ(UART0_IRQn);
    SET_BITS(LPC_USART0->CFG, USART_CFG_ENABLE);
}

void uart0SendChar(char buffer) {
    while ((LPC_USART0->STAT & USART_STAT_TXRDY) == 0) {
    }
    LPC_USART0->TXDATA = static_cast<unsigned char>(buffer);
}

void uart0Send(char *buffer, uint32_t length) {
    for (; length != 0; --length)
        uart0SendChar(*buffer++);
}

uint32_t uart0CharReceived(void) {
    return LPC_USART0->STAT & USART_STAT_RXRDY;
}

char uart0ReceiveChar(void) {
    waitForReceivedChar();
    return static_cast<char>(LPC_USART0->RXDATA);
}

// The receiver holds one character: an overrun flagged after this one was read means that the
// characters behind it were lost.
uint32_t uart0ReceiveCharStatus(void) {
    waitForReceivedChar();
    uint32_t status = LPC_USART0->RXDATSTAT & RX_STATUS_BITS;
    if ((LPC_USART0->STAT & USART_STAT_OVERRUNINT) != 0) {
        LPC_USART0->STAT = USART_STAT_OVERRUNINT;
        status |= UART0_RX_OVERRUN;
    }
    return status;
}

LPC_API_END
