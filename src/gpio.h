#pragma once

#include "linkage.h"

#include <stdint.h>

LPC_API_BEGIN

// Pins are bit numbers 0 to 31 of port 0 (pin n is PIO0_n). `port` is accepted and ignored:
// every operation acts on port 0.

// Clocks the GPIO block and pulses it through reset, which makes every pin an input.
void gpioInit(void);

// 1 if `pin` (0 to 31) is high, else 0; the whole PIN0 word for pin 0xFF; 0 for any other pin.
uint32_t gpioGetPinValue(uint32_t port, uint32_t pin);

// Drives `pin` high when `value` is non-zero, low when it is 0. Pins from 32 on change nothing.
void gpioSetValue(uint32_t port, uint32_t pin, uint32_t value);

// Makes `pin` an output when `dir` is non-zero, an input when it is 0; the other pins keep their
// directions. Pins from 32 on change nothing.
void gpioSetDir(uint32_t port, uint32_t pin, uint32_t dir);

LPC_API_END
