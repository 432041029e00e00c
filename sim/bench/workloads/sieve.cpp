// The sieve of Eratosthenes over 512 bytes of SRAM: byte stores in strides, then a count of the
// primes, memory-bound.
#include "workload.h"

namespace {
constexpr unsigned kSize = 512;
uint8_t composite[kSize];
} // namespace

extern "C" uint32_t work() {
    uint32_t primes = 0;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        for (uint8_t &c : composite)
            c = 0;
        for (unsigned i = 2; i * i < kSize; ++i) {
            if (composite[i])
                continue;
            for (unsigned j = i * i; j < kSize; j += i)
                composite[j] = 1;
        }
        for (unsigned i = 2; i < kSize; ++i)
            primes += composite[i] ^ 1u;
    }
    return primes;
}
