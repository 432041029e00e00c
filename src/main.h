#pragma once

#include "linkage.h"

LPC_API_BEGIN

// Routes UART0 TXD to PIO0_4 and RXD to PIO0_0 and leaves RESET on PIO0_5 as the only fixed-pin
// function, so the serial-wire debug pins PIO0_2 and PIO0_3 become GPIO.
void configurePins(void);

// The demo: brings up the clock value and the drivers, then toggles PIO0_2 every 500 ms and
// sends a greeting on UART0 once per period. Never returns.
int main(void);

LPC_API_END
