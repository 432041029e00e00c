// The firmware's format engine: sprintf of decimal, hexadecimal, strings, characters and widths
// into a buffer, as a logger calls it.
#include "printf.h"
#include "workload.h"

// The engine's console path links against putchar; sprintf never takes it.
extern "C" int putchar(int c) {
    return c;
}

extern "C" uint32_t work() {
    static char line[80];
    uint32_t seed = 5, sum = 0;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        uint32_t v = nextRandom(seed);
        int length = sprintf(line, "t=%u id=%08x %s%c %5d|%-4u|", v >> 12, v, "adc",
                             'A' + int(v & 15), int(v) >> 20, v & 1023);
        sum = sum * 31 + uint32_t(length) + uint8_t(line[length - 2]);
    }
    return sum;
}
