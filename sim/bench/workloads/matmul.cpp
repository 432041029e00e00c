// A 16-bit fixed-point matrix multiply, 8 by 8 in SRAM, the product fed back: halfword loads
// and stores, multiplies and shifts in three nested loops.
#include "workload.h"

namespace {
constexpr unsigned kN = 8;
int16_t a[kN][kN], b[kN][kN], c[kN][kN];
} // namespace

extern "C" uint32_t work() {
    uint32_t seed = 3;
    for (unsigned i = 0; i < kN; ++i) {
        for (unsigned j = 0; j < kN; ++j) {
            a[i][j] = int16_t(nextRandom(seed) >> 20);
            b[i][j] = int16_t(nextRandom(seed) >> 20);
        }
    }
    for (uint32_t n = iterationCount(); n != 0; --n) {
        for (unsigned i = 0; i < kN; ++i) {
            for (unsigned j = 0; j < kN; ++j) {
                int32_t sum = 0;
                for (unsigned k = 0; k < kN; ++k)
                    sum += a[i][k] * b[k][j];
                c[i][j] = int16_t(sum >> 8);
            }
        }
        for (unsigned i = 0; i < kN; ++i)
            for (unsigned j = 0; j < kN; ++j)
                a[i][j] = int16_t(c[i][j] ^ b[j][i]);
    }
    uint32_t sum = 0;
    for (unsigned i = 0; i < kN; ++i)
        for (unsigned j = 0; j < kN; ++j)
            sum = sum * 3 + uint16_t(c[i][j]);
    return sum;
}
