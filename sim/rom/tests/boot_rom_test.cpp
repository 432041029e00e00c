/*
 * Checks the boot ROM's IAP commands through the chip's memory, and the boot decision as a plain
 * function of a flash image and a pin level. The IAP tests put a command table in SRAM, write the
 * two trap words and read the result table back, so they cover argument decoding and status codes
 * as well as the effect on flash. Commands that change flash must follow a prepare, and the tests'
 * order of calls depends on that. The boot tests build their own image and need no chip.
 */
#include "chip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lpc810sim {
namespace {

constexpr uint32_t kCommand = 0x10000300, kResult = 0x10000320, kData = 0x10000100;
constexpr uint32_t kTrap = 0x1FFF1F00;

// IAP as the ROM's entry code calls into the model: the result table's address, then the
// command table's.
struct Iap : ::testing::Test {
    Lpc810 chip;

    // Runs one command and returns the first `results` words of its result table. The write to
    // kTrap carries out the command before it returns, so the result address must already be in
    // place, and the results can be read straight afterwards.
    std::vector<uint32_t> call(std::vector<uint32_t> command, unsigned results = 5) {
        for (unsigned i = 0; i < command.size(); ++i)
            std::memcpy(&chip.sram()[kCommand - 0x10000000 + 4 * i], &command[i], 4);
        // Fills all five result words with a pattern, so that a word the command left alone reads
        // 0xEEEEEEEE.
        std::fill_n(&chip.sram()[kResult - 0x10000000], 4 * 5, 0xEE);
        EXPECT_TRUE(chip.write(kTrap + 4, 4, kResult));
        EXPECT_TRUE(chip.write(kTrap, 4, kCommand));
        std::vector<uint32_t> out(results);
        for (unsigned i = 0; i < results; ++i)
            out[i] = chip.sramWord(kResult + 4 * i);
        return out;
    }
    uint32_t status(std::vector<uint32_t> command) { return call(std::move(command), 1)[0]; }
    uint32_t flashWord(uint32_t address) {
        uint32_t w;
        std::memcpy(&w, chip.flash().data() + address, 4);
        return w;
    }
};

TEST_F(Iap, Identification) {
    EXPECT_EQ(call({54}, 2), (std::vector<uint32_t>{0, 0x8100}));
    // The version word is 13 << 8 | 4 = 0x0D04, major above minor.
    EXPECT_EQ(call({55}, 2), (std::vector<uint32_t>{0, 13 << 8 | 4}));
    std::vector<uint32_t> uid = call({58});
    EXPECT_EQ(uid[0], 0u);
    EXPECT_EQ(std::vector<uint32_t>(uid.begin() + 1, uid.end()),
              std::vector<uint32_t>(Lpc810::kUid.begin(), Lpc810::kUid.end()));
    // Only the results a command has are written.
    EXPECT_EQ(call({54}, 3)[2], 0xEEEEEEEEu);
    EXPECT_EQ(status({60}), 1u) << "INVALID_COMMAND";
    EXPECT_EQ(status({0}), 1u);
}

// The sequence that keeps a setting in the last page, and the trap of a write without prepare.
TEST_F(Iap, PrepareEraseCopyCompare) {
    for (unsigned i = 0; i < 64; ++i)
        chip.sram()[kData - 0x10000000 + i] = uint8_t(i + 1);
    // Collects address and length of each reported flash change as a flat list. The refused
    // commands and the prepares must add nothing to it.
    std::vector<uint32_t> seen;
    chip.onFlashWrite([&](uint32_t a, uint32_t n) {
        seen.push_back(a);
        seen.push_back(n);
    });
    EXPECT_EQ(status({51, 0xFC0, kData, 64, 12000}), 9u) << "not prepared";
    EXPECT_EQ(status({59, 63, 63, 12000}), 9u);
    // Prepare counts in 1 KB sectors, page erase in 64-byte pages: page 63 starts at 63 * 64 =
    // 0xFC0, which lies in sector 3 (0xC00 to 0xFFF).
    EXPECT_EQ(status({50, 3, 3}), 0u);
    EXPECT_EQ(status({59, 63, 63, 12000}), 0u);
    EXPECT_EQ(chip.bootRom().writeStall(), 1200000u) << "100 ms at 12 MHz";
    EXPECT_EQ(status({51, 0xFC0, kData, 64, 12000}), 9u) << "the erase locked the sector";
    EXPECT_EQ(status({50, 3, 3}), 0u);
    EXPECT_EQ(status({51, 0xFC0, kData, 64, 12000}), 0u);
    EXPECT_EQ(chip.bootRom().writeStall(), 12000u) << "1 ms";
    // The source bytes 1, 2, 3, 4 read as one little-endian word.
    EXPECT_EQ(flashWord(0xFC0), 0x04030201u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFC0, 64, 0xFC0, 64}));
    EXPECT_EQ(status({56, 0xFC0, kData, 64}), 0u);
    // Byte 9 belongs to the word at offset 8, and compare reports the offset of the word, counted
    // from the start of the compared range.
    chip.sram()[kData - 0x10000000 + 9] = 0;
    EXPECT_EQ(call({56, 0xFC0, kData, 64}, 2), (std::vector<uint32_t>{10, 8}))
        << "COMPARE_ERROR at the word that differs";
    // The page erase left the rest of the sector as it was (0 here).
    EXPECT_EQ(call({53, 3, 3}, 3), (std::vector<uint32_t>{8, 0xC00, 0}));
    EXPECT_EQ(status({50, 3, 3}), 0u);
    // Erasing the whole sector also clears the zeros outside page 63, so the blank check that gave
    // 8 now gives 0.
    EXPECT_EQ(status({52, 3, 3, 12000}), 0u);
    EXPECT_EQ(status({53, 3, 3}), 0u);
}

struct ArgCase {
    const char *name;
    std::vector<uint32_t> command;
    uint32_t status;
};

class IapArguments : public Iap, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(IapArguments, Status) {
    // With every sector prepared, status 9 is ruled out and the arguments alone decide the result.
    ASSERT_EQ(status({50, 0, 3}), 0u);
    EXPECT_EQ(status(GetParam().command), GetParam().status);
}

// Each row spoils one argument. CopySourcePastSram starts inside SRAM, but 0x10000380 + 256 =
// 0x10000480 runs past its end at 0x10000400. Compare takes its destination first, so a bad first
// address gives 3 or 5 and a bad second one 2 or 4. The names become test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Iap, IapArguments,
    ::testing::Values(ArgCase{"CopySourceUnaligned", {51, 0, kData + 2, 64, 12000}, 2},
                      ArgCase{"CopySourceInFlash", {51, 0, 0x100, 64, 12000}, 4},
                      ArgCase{"CopySourcePastSram", {51, 0, 0x10000380, 256, 12000}, 4},
                      ArgCase{"CopyDestinationUnaligned", {51, 4, kData, 64, 12000}, 3},
                      ArgCase{"CopyDestinationPastFlash", {51, 0x1000, kData, 64, 12000}, 5},
                      ArgCase{"CopyCount", {51, 0, kData, 100, 12000}, 6},
                      ArgCase{"PrepareBadRange", {50, 3, 2}, 7},
                      ArgCase{"EraseBadSector", {52, 0, 4, 12000}, 7},
                      ArgCase{"BlankCheckBadSector", {53, 4, 4}, 7},
                      ArgCase{"ErasePageBadPage", {59, 64, 64, 12000}, 7},
                      ArgCase{"CompareUnaligned", {56, 2, kData, 4}, 3},
                      ArgCase{"CompareSourceUnaligned", {56, 0, kData + 1, 4}, 2},
                      ArgCase{"CompareCount", {56, 0, kData, 6}, 6},
                      ArgCase{"CompareUnmapped", {56, 0x2000, kData, 4}, 5},
                      ArgCase{"CompareSourceUnmapped", {56, 0, 0x20000000, 4}, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Iap, ReinvokeIspAsksTheBoardAndWritesNoResult) {
    EXPECT_FALSE(chip.takeIspRequest());
    EXPECT_EQ(call({57}, 1)[0], 0xEEEEEEEEu);
    // Taking the request also clears it, which is why the second call returns false.
    EXPECT_TRUE(chip.takeIspRequest());
    EXPECT_FALSE(chip.takeIspRequest());
}

TEST_F(Iap, AResetLocksThePreparedSectors) {
    ASSERT_EQ(status({50, 3, 3}), 0u);
    chip.reset(Syscon::kRstSys);
    // The sector was prepared before the reset, so status 9 shows that the reset dropped the
    // preparation.
    EXPECT_EQ(status({52, 3, 3, 12000}), 9u);
}

// The boot decision on the words at 0..0x1C (their sum) and 0x2FC (CRP), and PIO0_1.
TEST(BootDecision, PinChecksumAndCrp) {
    // The pin counts only when the code is valid and the CRP word is neither CRP3 nor NO_ISP.
    // Without valid code the loader runs even under those two, as the last rows show.
    const struct {
        const char *what;
        bool valid;
        uint32_t crp;
        bool pinLow;
        Boot boot;
    } rows[] = {
        {"valid code", true, 0, false, Boot::kUser},
        {"no valid code", false, 0, false, Boot::kIsp},
        {"the pin", true, 0, true, Boot::kIsp},
        {"CRP1 keeps the pin", true, 0x12345678, true, Boot::kIsp},
        {"CRP2 keeps the pin", true, 0x87654321, true, Boot::kIsp},
        {"CRP3 ignores the pin", true, 0x43218765, true, Boot::kUser},
        {"NO_ISP ignores the pin", true, 0x4E697370, true, Boot::kUser},
        {"CRP3 without valid code", false, 0x43218765, false, Boot::kIsp},
        {"NO_ISP without valid code", false, 0x4E697370, true, Boot::kIsp},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> flash(4096, 0xFF);
        uint32_t words[8] = {0x10000400, 0xC1, 3, 5, 7, 11, 13, 0};
        for (unsigned i = 0; i < 7; ++i)
            words[7] -= words[i];
        // Word 7 is now minus the sum of the others: they add up to 0x100004E8, so it is
        // 0xEFFFFB18 and all eight wrap to 0. One more makes the sum 1, which is no valid code.
        words[7] += r.valid ? 0 : 1;
        std::memcpy(flash.data(), words, sizeof words);
        std::memcpy(flash.data() + 0x2FC, &r.crp, 4);
        EXPECT_EQ(bootDecision(flash, r.pinLow), r.boot);
    }
}

} // namespace
} // namespace lpc810sim
