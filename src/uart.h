#pragma once

#include "linkage.h"

#include <stdint.h>

LPC_API_BEGIN

// Resets USART0 and sets it up to transmit and receive 8 data bits, no parity, one stop bit at
// `baudRate`, with divisors worked out from SystemCoreClock. Valid for 1 <= baudRate <=
// SystemCoreClock / 16 with SystemCoreClock below 268435456 and a divisor that fits 16 bits.
void uart0Init(uint32_t baudRate);

// Waits until the transmitter can take a byte, then hands it `buffer`.
void uart0SendChar(char buffer);

// Sends `length` bytes from `buffer` in order; a NUL is sent like any other byte.
void uart0Send(char *buffer, uint32_t length);

// Receive flags that uart0ReceiveCharStatus returns beside the character in bits 8:0.
constexpr uint32_t UART0_RX_FRAMING_ERROR = 1u << 13; // its stop bit read 0; a break gives a NUL
constexpr uint32_t UART0_RX_PARITY_ERROR = 1u << 14;  // only with a parity set in CFG
constexpr uint32_t UART0_RX_OVERRUN = 1u << 16;       // characters after it were lost

// Nonzero when a received character waits to be read; does not wait.
uint32_t uart0CharReceived(void);

// Waits until a character has been received and returns it.
char uart0ReceiveChar(void);

// Waits until a character has been received and returns it with its flags. The overrun flag is
// cleared once reported.
uint32_t uart0ReceiveCharStatus(void);

LPC_API_END
