/*
 * Checks the CRC block through bus accesses alone. A fixture turns on the block's clock and can
 * feed a nine-character string in a chosen width; the sum tests set the mode, then the seed, feed
 * the string and read the sum back. The sum stays in the block between writes, so the seed is
 * written again before each new feed. The last test has no fixture and gives expectSameAfterLoad
 * two steps, with the save between them.
 */
#include "chip_fixture.h"

#include <cstring>

namespace lpc810sim {
namespace {

// One address does both jobs: a read gives the sum, a write adds data to it.
constexpr uint32_t CRC = 0x50000000, MODE = CRC, SEED = CRC + 4, SUM = CRC + 8, WR_DATA = SUM;

struct CrcTest : ChipTest {
    CrcTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 13)); }
    // "123456789" written `width` bytes at a time, what is left at the end in smaller writes.
    void feed(unsigned width) {
        const char *text = "123456789";
        for (unsigned i = 0; i < 9;) {
            // Width 4 writes 4, 4 and 1 bytes: at i = 8 it halves twice, as 8 + 4 and 8 + 2 both
            // pass 9.
            while (i + width > 9)
                width /= 2;
            uint32_t v = 0;
            std::memcpy(&v, text + i, width);
            EXPECT_TRUE(chip.write(WR_DATA, width, v));
            i += width;
        }
    }
};

TEST_F(CrcTest, ResetValues) {
    EXPECT_EQ(rd(MODE), 0u);
    EXPECT_EQ(rd(SEED), 0xFFFFu);
    EXPECT_EQ(rd(SUM), 0xFFFFu);
    wr(MODE, 0xFFFFFFFF);
    EXPECT_EQ(rd(MODE), 0x3Fu) << "bits 31:6 read 0";
}

// The check values of the usual parameter sets, whatever the width of the writes.
TEST_F(CrcTest, CheckValuesOfTheStandardTestString) {
    // Modes 0x36 and 0x37 share one check value, so both polynomial settings must select the same
    // CRC-32.
    const struct {
        const char *name;
        uint32_t mode, seed, check;
    } rows[] = {
        {"CRC-CCITT (XMODEM seed 0)", 0x00, 0x0000, 0x31C3},
        {"CRC-CCITT (seed 0xFFFF)", 0x00, 0xFFFF, 0x29B1},
        {"CRC-16/ARC", 0x15, 0x0000, 0xBB3D},
        {"CRC-16/BUYPASS", 0x01, 0x0000, 0xFEE8},
        {"CRC-32", 0x36, 0xFFFFFFFF, 0xCBF43926},
        {"CRC-32/BZIP2", 0x22, 0xFFFFFFFF, 0xFC891918},
        {"CRC-32, CRC_POLY 3", 0x37, 0xFFFFFFFF, 0xCBF43926},
        {"CRC-CCITT of the complemented bytes", 0x08, 0xFFFF, 0x036D},
        {"CRC-16/GENIBUS: a complemented 16-bit sum", 0x20, 0xFFFF, 0xD64E},
        {"CRC-16/MAXIM", 0x35, 0x0000, 0x44C2},
        {"CRC-16/X-25", 0x34, 0xFFFF, 0x906E},
        {"CRC-32/JAMCRC: reflected, not complemented", 0x16, 0xFFFFFFFF, 0x340BC6D9},
    };
    for (const auto &r : rows)
        for (unsigned width : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(r.name) + ", width " + std::to_string(width));
            wr(MODE, r.mode);
            wr(SEED, r.seed);
            feed(width);
            EXPECT_EQ(rd(SUM), r.check);
        }
}

TEST_F(CrcTest, SeedRestartsTheSumAndSubwordReadsTakeTheLowBits) {
    wr(MODE, 0x00);
    wr(SEED, 0x12345678);
    EXPECT_EQ(rd(SEED), 0x12345678u);
    EXPECT_EQ(rd(SUM), 0x5678u) << "a 16-bit sum";
    wr(MODE, 0x36);
    wr(SEED, 0xFFFFFFFF);
    feed(4);
    // Without this the second feed would carry on from the first one's sum, and 0x3926, the low
    // half of 0xCBF43926, would not come out.
    wr(SEED, 0xFFFFFFFF);
    feed(1);
    uint32_t v = 0;
    ASSERT_TRUE(chip.read(SUM, 2, v));
    EXPECT_EQ(v, 0x3926u);
    ASSERT_TRUE(chip.read(SUM, 1, v));
    EXPECT_EQ(v, 0x26u);
    EXPECT_TRUE(notes.empty());
}

// A sum part way through its data, in a mode with every option on: after a load the rest of the
// data ends in the same sum.
TEST(CrcState, ASumGoesOnAfterALoad) {
    const StateCase cases[] = {
        {"CRC-32, reversed and complemented",
         [](LoggedChip &c) {
             c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 13));
             c.wr(MODE, 0x3E);
             c.wr(SEED, 0x12345678);
             // The characters "1234", lowest byte first; "5678" follows after the save.
             c.wr(WR_DATA, 0x34333231);
         },
         [](LoggedChip &c) {
             c.wr(WR_DATA, 0x38373635);
             c.look(SUM);
             c.look(MODE);
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
