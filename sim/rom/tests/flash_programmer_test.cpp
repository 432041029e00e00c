/*
 * Tests the flash programmer directly on a 4 KB array, without a chip or the IAP command layer.
 * Each test prepares sectors, erases or copies, then looks at the array, the reported busy time
 * and the list of changes the callback received. An erase takes the preparation away again, so the
 * tests prepare anew before the next change.
 */
#include "flash_programmer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lpc810sim {
namespace {

// The array starts as zeros, the opposite of erased flash, so an erase shows as 0xFF and untouched
// bytes stay 0. `bytes` and `written` stand before `flash`, which is built on the array and
// reports into the list.
struct Flash : ::testing::Test {
    std::array<uint8_t, 4096> bytes{};
    std::vector<std::pair<uint32_t, uint32_t>> written;
    FlashProgrammer flash{bytes, [this](uint32_t a, uint32_t n) { written.emplace_back(a, n); }};
    std::array<uint8_t, 256> data{};

    Flash() {
        for (unsigned i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i);
    }
};

TEST_F(Flash, WritesAndErasesOnlyPreparedSectors) {
    EXPECT_EQ(flash.eraseSectors(1, 1), RomStatus::kSectorNotPrepared);
    EXPECT_EQ(flash.copy(0x400, data), RomStatus::kSectorNotPrepared);
    EXPECT_TRUE(written.empty());
    // Sectors are 1 KB, so 1 and 2 span 0x400 to 0xBFF. The checks below look at the first and
    // last byte inside and at the neighbours on both sides.
    ASSERT_EQ(flash.prepare(1, 2), RomStatus::kSuccess);
    ASSERT_EQ(flash.eraseSectors(1, 2), RomStatus::kSuccess);
    EXPECT_EQ(flash.busySeconds(), 100e-3); // one erase time for consecutive sectors
    EXPECT_EQ(bytes[0x400], 0xFF);
    EXPECT_EQ(bytes[0xBFF], 0xFF);
    EXPECT_EQ(bytes[0x3FF], 0x00); // sector 0 untouched
    EXPECT_EQ(bytes[0xC00], 0x00);
    // The erase locked the sectors again.
    EXPECT_EQ(flash.copy(0x400, data), RomStatus::kSectorNotPrepared);
    ASSERT_EQ(flash.prepare(1, 1), RomStatus::kSuccess);
    ASSERT_EQ(flash.copy(0x440, data), RomStatus::kSuccess);
    // 256 bytes are four units of 64, hence 4 ms.
    EXPECT_EQ(flash.busySeconds(), 4e-3); // 1 ms per 64 bytes
    EXPECT_EQ(bytes[0x440], 0);
    // The copy ends at 0x440 + 255 = 0x53F with data[255], which is 0xFF. The byte after it is
    // 0xFF from the erase.
    EXPECT_EQ(bytes[0x53F], 0xFF);
    EXPECT_EQ(bytes[0x540], 0xFF);
    EXPECT_EQ(written.back(), (std::pair<uint32_t, uint32_t>{0x440, 256}));
}

TEST_F(Flash, ProgrammingOnlyClearsBits) {
    ASSERT_EQ(flash.prepare(0, 0), RomStatus::kSuccess);
    ASSERT_EQ(flash.eraseSectors(0, 0), RomStatus::kSuccess);
    std::array<uint8_t, 64> a, b;
    a.fill(0xF0);
    b.fill(0x3C);
    ASSERT_EQ(flash.prepare(0, 0), RomStatus::kSuccess);
    ASSERT_EQ(flash.copy(0, a), RomStatus::kSuccess);
    ASSERT_EQ(flash.prepare(0, 0), RomStatus::kSuccess);
    ASSERT_EQ(flash.copy(0, b), RomStatus::kSuccess);
    // A copy without an erase can only turn ones into zeros, so the result is the AND of both
    // patterns: 0xF0 & 0x3C = 0x30.
    EXPECT_EQ(bytes[0], 0x30);
}

TEST_F(Flash, PageErase) {
    ASSERT_EQ(flash.prepare(3, 3), RomStatus::kSuccess);
    ASSERT_EQ(flash.erasePages(63, 63), RomStatus::kSuccess);
    EXPECT_EQ(bytes[0xFC0], 0xFF);
    EXPECT_EQ(bytes[0xFFF], 0xFF);
    EXPECT_EQ(bytes[0xFBF], 0x00);
    EXPECT_EQ(flash.busySeconds(), 100e-3);
    // Pages of sector 2 need sector 2 prepared.
    ASSERT_EQ(flash.prepare(3, 3), RomStatus::kSuccess);
    // A sector has 16 pages, so page 47 is the last of sector 2 and page 48 the first of sector 3.
    // One unprepared sector in the range is enough to refuse it.
    EXPECT_EQ(flash.erasePages(47, 48), RomStatus::kSectorNotPrepared);
    // Pages run from 0 to 63, and a range may not run backwards.
    EXPECT_EQ(flash.erasePages(64, 64), RomStatus::kInvalidSector);
    EXPECT_EQ(flash.erasePages(5, 4), RomStatus::kInvalidSector);
}

TEST_F(Flash, BlankCheckFindsTheFirstWrittenWord) {
    uint32_t offset = 0, word = 0;
    ASSERT_EQ(flash.prepare(2, 3), RomStatus::kSuccess);
    ASSERT_EQ(flash.eraseSectors(2, 3), RomStatus::kSuccess);
    EXPECT_EQ(flash.blankCheck(2, 3, offset, word), RomStatus::kSuccess);
    // Byte 0xD06 is the third byte of the word at 0xD04, so it shows up in bits 16 to 23. The
    // offset reported counts from the start of flash, not from the first sector checked.
    bytes[0xD06] = 0x12;
    EXPECT_EQ(flash.blankCheck(2, 3, offset, word), RomStatus::kSectorNotBlank);
    EXPECT_EQ(offset, 0xD04u);
    EXPECT_EQ(word, 0xFF12FFFFu);
    EXPECT_EQ(flash.blankCheck(2, 2, offset, word), RomStatus::kSuccess);
}

struct CopyCase {
    const char *name;
    uint32_t address, count;
    RomStatus status;
};

class CopyArguments : public Flash, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyArguments, Status) {
    const CopyCase &c = GetParam();
    std::vector<uint8_t> source(c.count, 0);
    // All sectors are prepared, so a refusal can come only from the address or the count.
    ASSERT_EQ(flash.prepare(0, 3), RomStatus::kSuccess);
    EXPECT_EQ(flash.copy(c.address, source), c.status);
}

// AcrossSectors runs from 0x3C0 to 0x43F over the border at 0x400 and succeeds because both
// sectors are prepared. 192 is a multiple of the page size and still refused. PastTheEnd starts
// inside flash, but 0xF80 + 256 = 0x1080 exceeds 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Flash, CopyArguments,
    ::testing::Values(CopyCase{"Page", 0xFC0, 64, RomStatus::kSuccess},
                      CopyCase{"Sector", 0xC00, 1024, RomStatus::kSuccess},
                      CopyCase{"AcrossSectors", 0x3C0, 128, RomStatus::kSuccess},
                      CopyCase{"NotAPowerOfTwo", 0, 192, RomStatus::kCountError},
                      CopyCase{"TooShort", 0, 32, RomStatus::kCountError},
                      CopyCase{"TooLong", 0, 2048, RomStatus::kCountError},
                      CopyCase{"OffAPage", 0x20, 64, RomStatus::kDstAddrError},
                      CopyCase{"PastTheEnd", 0xF80, 256, RomStatus::kDstAddrNotMapped},
                      CopyCase{"Beyond", 0x1000, 64, RomStatus::kDstAddrNotMapped}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Flash, SectorNumbers) {
    EXPECT_EQ(flash.prepare(0, 4), RomStatus::kInvalidSector);
    EXPECT_EQ(flash.prepare(2, 1), RomStatus::kInvalidSector);
    // No sector is prepared here, so this also shows that the sector number is checked before the
    // preparation.
    EXPECT_EQ(flash.eraseSectors(4, 4), RomStatus::kInvalidSector);
    uint32_t offset, word;
    EXPECT_EQ(flash.blankCheck(3, 4, offset, word), RomStatus::kInvalidSector);
}

TEST_F(Flash, ResetLocksEverySector) {
    ASSERT_EQ(flash.prepare(0, 3), RomStatus::kSuccess);
    flash.reset();
    EXPECT_EQ(flash.eraseSectors(0, 0), RomStatus::kSectorNotPrepared);
}

} // namespace
} // namespace lpc810sim
