// The images' own unsigned division routine, run instruction by instruction in an independent
// Cortex-M emulator and compared with the host's division.
#include "elf_image.h"
#include "emulator.h"
#include "variants.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using support::ElfImage;
using support::Emulator;

class Divider {
  public:
    explicit Divider(const std::string &elf) : image_(elf) {
        emulator_.mapLpc810(image_.flash(), 0);
        const auto fn = image_.symbol("__aeabi_uidivmod");
        if (!fn)
            throw std::runtime_error("no __aeabi_uidivmod in " + elf);
        entry_ = fn->value;
        EXPECT_EQ(image_.symbol("__aeabi_uidiv")->value, entry_);
    }

    // Quotient and remainder as the routine returns them in r0 and r1.
    std::pair<uint32_t, uint32_t> divide(uint32_t n, uint32_t d) {
        const Emulator::Return r = emulator_.call(entry_, {n, d});
        return {r.r0, r.r1};
    }

  private:
    ElfImage image_;
    Emulator emulator_;
    uint32_t entry_ = 0;
};

std::string referenceImage() {
    return support::imagePath("section-table");
}

void expectDivision(Divider &div, uint32_t n, uint32_t d) {
    const auto [q, r] = div.divide(n, d);
    if (d == 0) {
        EXPECT_EQ(q, 0u) << n << " / 0";
        EXPECT_EQ(r, n) << n << " % 0";
    } else {
        EXPECT_EQ(q, n / d) << n << " / " << d;
        EXPECT_EQ(r, n % d) << n << " % " << d;
    }
}

TEST(Division, EdgeCases) {
    Divider div(referenceImage());
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 1},
        {0, 0xFFFFFFFF},
        {1, 1},
        {7, 0}, // zero divisor: quotient 0, remainder the dividend
        {0, 0},
        {0xFFFFFFFF, 0},
        {0xFFFFFFFF, 1}, // 32-bit quotient
        {0xFFFFFFFF, 2},
        {0xFFFFFFFF, 0xFFFFFFFF},
        {0xFFFFFFFE, 0xFFFFFFFF},
        {0x80000000, 0x80000001},
        {0x80000001, 0x80000000}, // divisor with the top bit set
        {0xFFFFFFFF, 0x80000000},
        {5, 7}, // dividend below the divisor
        {4000000000u, 10},
        {2147483648u, 10},
        {1500000, 115200},
        {24000000, 1000},
        {384000000, 256},
        {3400000, 64},
        {65535, 65536},
        {65536, 65535},
    };
    for (const auto &[n, d] : cases)
        expectDivision(div, n, d);
}

TEST(Division, RandomOperands) {
    Divider div(referenceImage());
    std::mt19937 rng(810);
    for (int i = 0; i < 20000; ++i) {
        // Operands of every magnitude: random words shifted right by a random amount.
        const uint32_t n = static_cast<uint32_t>(rng()) >> (rng() % 32);
        const uint32_t d = static_cast<uint32_t>(rng()) >> (rng() % 32);
        expectDivision(div, n, d);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
