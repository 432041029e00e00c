#pragma once

#include "linkage.h"

#include <stdint.h>

// Buffered reception on USART0, by its receive interrupt, for input that comes faster than the
// main loop takes it (a pasted line: the receiver itself holds one character). After uart0Init,
// the application starts it and hands the interrupt to it from its own handler:
//     extern "C" void UART0_IRQHandler(void) { uart0ReceiveInterrupt(); }
// The buffer is filled by the interrupt only and emptied by the main loop only, so no lock is
// needed.

constexpr uint32_t UART0_RX_BUFFER_SIZE = 64; // characters; a power of two

LPC_API_BEGIN

// Empties the buffer, clears the count of lost characters, then enables the receive interrupt
// (RXRDY) in USART0 and UART0's interrupt in the NVIC.
void uart0ReceiveBufferStart(void);

// From UART0_IRQHandler: moves every character the receiver holds into the buffer. A character
// that finds the buffer full is dropped and counted.
void uart0ReceiveInterrupt(void);

// The characters waiting in the buffer; does not wait.
uint32_t uart0BufferedCount(void);

// Waits until the buffer holds a character and takes it, in the order received.
char uart0ReadBuffered(void);

// The characters dropped because the buffer was full, since uart0ReceiveBufferStart.
uint32_t uart0BufferLost(void);

LPC_API_END
