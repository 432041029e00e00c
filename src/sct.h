#pragma once

#include "linkage.h"

#include <stdint.h>

// The state configurable timer as one 32-bit counter on the system clock, for one of two jobs
// at a time: PWM on a pin, or the width of the high pulses on a pin.

LPC_API_BEGIN

// Resets the SCT and starts PWM on PIO0_<pin> (CTOUT_0) at `rate` Hz: a period of
// SystemCoreClock / rate cycles (at least 2), which it returns. The output stays low until
// sctPwmSetHigh gives it a high time; each period begins with the output going high, the
// first a cycle after the start.
uint32_t sctPwmInit(uint32_t pin, uint32_t rate);

// The output high for `cycles` system clock cycles of each period, from 0 (always low) to the
// period (always high; more counts as the period). The change takes effect as the next period
// begins, so no period is cut short or stretched.
void sctPwmSetHigh(uint32_t cycles);

// Resets the SCT and measures high pulses on PIO0_<pin> (CTIN_0): the counter's value is
// captured at the rising edge and at the falling edge, and the counter halts at the falling
// edge until sctCaptureRead has taken the width.
void sctCaptureInit(uint32_t pin);

// The width in system clock cycles of the pulse measured since the last call, into `cycles`;
// false while none has ended. A pulse that ends is measured again from its next rising edge.
bool sctCaptureRead(uint32_t *cycles);

LPC_API_END
