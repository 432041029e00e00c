// What a C++ workload sees: the iteration count the link gives, as the address of `iterations`.
#pragma once

#include <stdint.h>

extern "C" const char iterations[];

inline uint32_t iterationCount() {
    return reinterpret_cast<uintptr_t>(iterations);
}

// The pseudo-random sequence the workloads fill their data from.
inline uint32_t nextRandom(uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

// Keeps the compiler from folding a value it could otherwise work out at compile time.
inline uint32_t opaque(uint32_t v) {
    __asm__ volatile("" : "+l"(v));
    return v;
}
