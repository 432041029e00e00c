#pragma once

// Pin routing for applications: UART0 to two pins through the switch matrix, and the
// serial-wire debug pins given back to GPIO.
#include "linkage.h"

#include "LPC8xx.h"

#include <stdint.h>

// PINASSIGN0 with UART0 TXD on PIO0_<txdPin>, RXD on PIO0_<rxdPin>, RTS and CTS unassigned.
constexpr uint32_t pinassign0Uart0(uint32_t txdPin, uint32_t rxdPin) {
    return txdPin << PINASSIGN0_U0_TXD_SHIFT | rxdPin << PINASSIGN0_U0_RXD_SHIFT |
           PINASSIGN_NONE << PINASSIGN0_U0_RTS_SHIFT | PINASSIGN_NONE << PINASSIGN0_U0_CTS_SHIFT;
}

// PINENABLE0 with every fixed-pin function off but RESET on PIO0_5: SWCLK's PIO0_3 and SWDIO's
// PIO0_2 become GPIO (and serial-wire debug is out of reach until the next reset).
constexpr uint32_t PINENABLE0_ONLY_RESET = ~PINENABLE0_RESET;

LPC_API_BEGIN

// Clocks the switch matrix and routes UART0 TXD to PIO0_<txdPin> and RXD to PIO0_<rxdPin>
// (0 to 5 on the LPC810); the other UART0 functions are left unassigned.
void pinsUart0(uint32_t txdPin, uint32_t rxdPin);

// Clocks the switch matrix and turns every fixed-pin function off but RESET, so PIO0_2 and
// PIO0_3 are GPIO. Set a pin's direction after this, and after gpioInit's reset pulse.
void pinsFreeSwd(void);

LPC_API_END
