#pragma once

#include "linkage.h"

#include <stdint.h>

LPC_API_BEGIN

// Resets USART0 and sets it up to transmit 8 data bits, no parity, one stop bit at `baudRate`,
// with divisors worked out from SystemCoreClock. Valid for 1 <= baudRate <= SystemCoreClock / 16
// with SystemCoreClock below 268435456 and a divisor that fits 16 bits.
void uart0Init(uint32_t baudRate);

// Waits until the transmitter can take a byte, then hands it `buffer`.
void uart0SendChar(char buffer);

// Sends `length` bytes from `buffer` in order; a NUL is sent like any other byte.
void uart0Send(char *buffer, uint32_t length);

LPC_API_END
