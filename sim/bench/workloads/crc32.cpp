// A bitwise CRC-32 (reflected, polynomial 0xEDB88320) over 128 bytes: nested loops, eight
// iterations of a shift and a conditional XOR per byte.
#include "workload.h"

namespace {
uint8_t buffer[128];
}

extern "C" uint32_t work() {
    uint32_t seed = 1;
    for (uint8_t &b : buffer)
        b = uint8_t(nextRandom(seed) >> 24);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        for (uint8_t b : buffer) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}
