// The IAP driver against the ROM's own flash rules (the simulator's model of them): every erase
// and write needs its prepare, and a failing step ends the sequence with its status.
#include "flash_programmer.h"
#include "iap.h"
#include "system_LPC8xx.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using lpc810sim::FlashProgrammer;
using lpc810sim::RomStatus;

// The ROM for one test: commands as they arrived, flash as they left it, and a status that a
// chosen command code answers with instead of doing its work.
struct Rom {
    std::array<uint8_t, 4096> flash{};
    FlashProgrammer programmer{flash, [](uint32_t, uint32_t) {}};
    std::vector<std::vector<uint32_t>> commands;
    uint32_t failing = 0, failure = 0;

    // The driver's tables are on its stack; a 32-bit source address lies in the same 4 GB.
    template <typename T>
    T *local(uint32_t *table, uint32_t address) {
        return reinterpret_cast<T *>((reinterpret_cast<uintptr_t>(table) & ~uintptr_t(0xFFFFFFFF)) |
                                     address);
    }

    void serve(uint32_t *c, uint32_t *r) {
        // The words of each command: 50 prepare .. 59 erase page.
        static constexpr unsigned kWords[] = {3, 5, 4, 3, 1, 1, 4, 1, 1, 4};
        commands.emplace_back(c, c + (c[0] >= 50 && c[0] < 60 ? kWords[c[0] - 50] : 1));
        if (c[0] == failing) {
            r[0] = failure;
            return;
        }
        RomStatus s = RomStatus::kInvalidCommand;
        switch (c[0]) {
        case 50:
            s = programmer.prepare(c[1], c[2]);
            break;
        case 51:
            s = programmer.copy(c[1], std::span<const uint8_t>(local<uint8_t>(c, c[2]), c[3]));
            break;
        case 54:
            s = RomStatus::kSuccess;
            r[1] = 0x8100;
            break;
        case 56:
            s = std::memcmp(flash.data() + c[1], local<uint8_t>(c, c[2]), c[3]) == 0
                    ? RomStatus::kSuccess
                    : RomStatus::kCompareError;
            break;
        case 58:
            s = RomStatus::kSuccess;
            for (uint32_t i = 1; i <= 4; ++i)
                r[i] = 0x11111111 * i;
            break;
        case 59:
            s = programmer.erasePages(c[1], c[2]);
            break;
        }
        r[0] = uint32_t(s);
    }
};

Rom *rom = nullptr;

class IapTest : public ::testing::Test {
  protected:
    Rom fake;
    std::array<uint32_t, 16> data{};

    IapTest() {
        rom = &fake;
        lpc810::iapEntry = [](uint32_t *c, uint32_t *r) { rom->serve(c, r); };
        lpc810::SystemCoreClock = 12000000;
        for (uint32_t i = 0; i < data.size(); ++i)
            data[i] = 0xA5000000 + i;
    }
    ~IapTest() override { lpc810::iapEntry = nullptr; }
};

TEST_F(IapTest, WritePagePreparesBeforeTheEraseAndTheWriteThenCompares) {
    fake.flash.fill(0x00); // written before: the page must be erased first
    ASSERT_EQ(lpc810::iapWritePage(0xFC0, data.data()), IAP_SUCCESS);
    EXPECT_EQ(std::memcmp(fake.flash.data() + 0xFC0, data.data(), 64), 0);
    EXPECT_EQ(fake.flash[0xFBF], 0x00) << "the page before is kept";
    ASSERT_EQ(fake.commands.size(), 5u);
    EXPECT_EQ(fake.commands[0], (std::vector<uint32_t>{50, 3, 3}));
    EXPECT_EQ(fake.commands[1], (std::vector<uint32_t>{59, 63, 63, 12000}));
    EXPECT_EQ(fake.commands[2], (std::vector<uint32_t>{50, 3, 3}));
    EXPECT_EQ(fake.commands[3][0], 51u);
    EXPECT_EQ(fake.commands[3][1], 0xFC0u);
    EXPECT_EQ(fake.commands[3][3], 64u);
    EXPECT_EQ(fake.commands[3][4], 12000u) << "the clock in kHz";
    EXPECT_EQ(fake.commands[4][0], 56u);
    EXPECT_EQ(fake.commands[4][2], fake.commands[3][2]) << "compared with what was written";
}

TEST_F(IapTest, AFailingStepEndsTheSequenceWithItsStatus) {
    const struct {
        uint32_t command, status;
        size_t calls;
    } rows[] = {{50, 7, 1}, {59, 11, 2}, {51, 9, 4}, {56, 10, 5}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        fake.commands.clear();
        fake.failing = row.command;
        fake.failure = row.status;
        EXPECT_EQ(lpc810::iapWritePage(0x400, data.data()), row.status);
        EXPECT_EQ(fake.commands.size(), row.calls);
    }
}

TEST_F(IapTest, WritePageRefusesAnAddressOffAPage) {
    EXPECT_EQ(lpc810::iapWritePage(0xFC4, data.data()), IAP_DST_ADDR_ERROR);
    EXPECT_TRUE(fake.commands.empty());
}

TEST_F(IapTest, PartIdAndUid) {
    uint32_t id = 0, uid[4] = {};
    EXPECT_EQ(lpc810::iapReadPartId(&id), IAP_SUCCESS);
    EXPECT_EQ(id, IAP_PART_LPC810);
    EXPECT_EQ(lpc810::iapReadUid(uid), IAP_SUCCESS);
    EXPECT_EQ(uid[0], 0x11111111u);
    EXPECT_EQ(uid[3], 0x44444444u);
}

} // namespace
