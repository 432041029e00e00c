// An insertion sort of 64 pseudo-random words, refilled each iteration: a loop nested in a loop
// whose length depends on the data, loads and stores in SRAM.
#include "workload.h"

namespace {
uint32_t keys[64];
}

extern "C" uint32_t work() {
    uint32_t seed = 7, sum = 0;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        for (uint32_t &k : keys)
            k = nextRandom(seed) >> 8;
        for (unsigned i = 1; i < 64; ++i) {
            uint32_t key = keys[i];
            unsigned j = i;
            for (; j > 0 && keys[j - 1] > key; --j)
                keys[j] = keys[j - 1];
            keys[j] = key;
        }
        sum += keys[0] ^ keys[31] ^ keys[63];
    }
    return sum;
}
