// Unsigned division and remainder through the firmware's shift-and-subtract routine: numbers to
// decimal digits, a greatest common divisor by remainders, a scale by a ratio.
#include "workload.h"

extern "C" uint32_t work() {
    uint32_t seed = 11, sum = 0;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        uint32_t v = nextRandom(seed);
        for (uint32_t q = v; q != 0; q /= 10)
            sum += q % 10;
        uint32_t x = v >> 8 | 1, y = nextRandom(seed) >> 12 | 1;
        while (y != 0) {
            uint32_t r = x % y;
            x = y;
            y = r;
        }
        sum += x + (v >> 4) / (opaque(1000) + (sum & 255));
    }
    return sum;
}
