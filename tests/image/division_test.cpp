// The images' own unsigned division routine, run instruction by instruction in an independent
// Cortex-M emulator and compared with the host's division.
#include "elf_image.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <random>
#include <string>

namespace {

constexpr uint64_t FLASH_SIZE = 0x1000;
constexpr uint64_t RAM_BASE = 0x10000000;
constexpr uint64_t RAM_SIZE = 0x400;
constexpr uint32_t RETURN_ADDRESS = 0x0FF0; // inside flash, never executed: the stop point

class Divider {
  public:
    explicit Divider(const std::string &elf) : image_(elf) {
        const auto fn = image_.symbol("__aeabi_uidivmod");
        if (!fn)
            throw std::runtime_error("no __aeabi_uidivmod in " + elf);
        entry_ = fn->value;
        EXPECT_EQ(image_.symbol("__aeabi_uidiv")->value, entry_);

        if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) !=
            UC_ERR_OK)
            throw std::runtime_error("unicorn cannot emulate a Cortex-M");
        uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0);
        uc_mem_map(uc_, 0, FLASH_SIZE, UC_PROT_READ | UC_PROT_EXEC);
        uc_mem_map(uc_, RAM_BASE, RAM_SIZE, UC_PROT_READ | UC_PROT_WRITE);
        const std::string flash = image_.flash();
        uc_mem_write(uc_, 0, flash.data(), flash.size());
    }
    ~Divider() { uc_close(uc_); }
    Divider(const Divider &) = delete;
    Divider &operator=(const Divider &) = delete;

    // Quotient and remainder as the routine returns them in r0 and r1.
    std::pair<uint32_t, uint32_t> divide(uint32_t n, uint32_t d) {
        uint32_t r0 = n, r1 = d, lr = RETURN_ADDRESS | 1, sp = RAM_BASE + RAM_SIZE;
        uc_reg_write(uc_, UC_ARM_REG_R0, &r0);
        uc_reg_write(uc_, UC_ARM_REG_R1, &r1);
        uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
        uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
        const uc_err err = uc_emu_start(uc_, entry_ | 1, RETURN_ADDRESS, 0, 2000);
        EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
        uint32_t pc = 0;
        uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
        EXPECT_EQ(pc, RETURN_ADDRESS) << "did not return within 2000 instructions";
        uc_reg_read(uc_, UC_ARM_REG_R0, &r0);
        uc_reg_read(uc_, UC_ARM_REG_R1, &r1);
        return {r0, r1};
    }

  private:
    ElfImage image_;
    uc_engine *uc_ = nullptr;
    uint32_t entry_ = 0;
};

std::string referenceImage() {
    return std::string(LPC810_FIRMWARE_DIR) + "/section-table.elf";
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
