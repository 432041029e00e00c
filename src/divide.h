#pragma once

#include <stdint.h>

// Truncating unsigned division that gives 0 for a zero divisor instead of trapping. Divisors
// read from a register or passed in by a caller can be 0; the chip's run-time division would
// not trap there either, but in C++ the plain division would be undefined.
inline uint32_t divideOrZero(uint32_t dividend, uint32_t divisor) {
    return divisor != 0 ? dividend / divisor : 0;
}
