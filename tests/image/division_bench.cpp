// Cost of the images' unsigned division by quotient length, run in the emulator. The routine
// has only single-cycle ALU instructions and branches, so on the Cortex-M0+ its cycles are
// its instructions plus one for every taken branch (the return included).
#include "elf_image.h"
#include "emulator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

int main(int argc, char **argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.elf\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const support::ElfImage image(path);
    support::Emulator cpu;
    cpu.mapLpc810(image.flash(), 0);
    const uint32_t entry = image.symbol("__aeabi_uidivmod")->value;
    std::printf("__aeabi_uidivmod in %s: %u bytes\n", path.c_str(),
                image.symbol("__aeabi_uidivmod")->size);

    auto cycles = [&](uint32_t n, uint32_t d) {
        const support::Emulator::Return r = cpu.call(entry, {n, d});
        return r.instructions + r.takenBranches;
    };
    std::printf("%-34s %8s\n", "operands", "cycles");
    const std::pair<const char *, std::pair<uint32_t, uint32_t>> named[] = {
        {"4000000000 / 10 (a printed digit)", {4000000000u, 10}},
        {"9 / 10 (the last printed digit)", {9, 10}},
        {"24000000 / 1000 (tick interval)", {24000000, 1000}},
        {"1500000 / 115200 (baud divisor)", {1500000, 115200}},
        {"0xFFFFFFFF / 1 (32-bit quotient)", {0xFFFFFFFF, 1}},
    };
    for (const auto &[name, ops] : named)
        std::printf("%-34s %8llu\n", name,
                    static_cast<unsigned long long>(cycles(ops.first, ops.second)));

    std::printf("\n%-14s %10s %10s\n", "quotient bits", "mean", "max");
    std::mt19937 rng(1);
    for (unsigned bits = 1; bits <= 32; bits += (bits < 4 ? 1 : 4)) {
        uint64_t sum = 0, max = 0;
        const int samples = 2000;
        for (int i = 0; i < samples; ++i) {
            // A quotient of exactly `bits` bits, any divisor that allows it, any remainder.
            const uint32_t top = 1u << (bits - 1);
            const uint32_t q = top | (static_cast<uint32_t>(rng()) & (top - 1));
            const uint64_t dMax = std::max<uint64_t>(1, 0xFFFFFFFFu / (q + uint64_t{1}));
            const uint32_t d = 1 + static_cast<uint32_t>(rng() % dMax);
            const uint32_t n = q * d + static_cast<uint32_t>(rng()) % d;
            const uint64_t c = cycles(n, d);
            sum += c;
            max = std::max(max, c);
        }
        std::printf("%-14u %10.1f %10llu\n", bits, static_cast<double>(sum) / samples,
                    static_cast<unsigned long long>(max));
    }
    return 0;
} catch (const std::exception &e) {
    std::fprintf(stderr, "division-bench: %s\n", e.what());
    return 1;
}
