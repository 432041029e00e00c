/*
 * Checks two blocks, I2C and the SCT, that are modelled as registers with nothing running behind
 * them. The fixture's constructor opens both clock gates, since a gated block reads 0, and the
 * tests then work through rd and wr. Besides register values they look at notes, the messages the
 * chip model has logged, so the order of accesses within a test matters.
 */
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t I2C = 0x40050000, SCT = 0x50004000;
constexpr uint32_t kClocks = (1u << 5) | (1u << 8); // I2C, SCT

struct InertTest : ChipTest {
    InertTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | kClocks); }
};

TEST_F(InertTest, RegistersHoldTheirResetValuesAndTakeWritesByTheirAccessType) {
    // The first number in a row is the value after reset, such as 0x1E00 for SCT.CONFIG, which the
    // reset pulse test below expects too.
    expectAccessTypes(
        {
            {SCT + 0x000, "SCT.CONFIG", 0x1E00, 0x61FFF, 0},
            {SCT + 0x004, "SCT.CTRL", 0x00040004, 0x1FF71FF7, 0},
            {SCT + 0x008, "SCT.LIMIT", 0, 0x003F003F, 0},
            {SCT + 0x00C, "SCT.HALT", 0, 0x003F003F, 0},
            {SCT + 0x010, "SCT.STOP", 0, 0x003F003F, 0},
            {SCT + 0x014, "SCT.START", 0, 0x003F003F, 0},
            {SCT + 0x040, "SCT.COUNT", 0, 0xFFFFFFFF, 0},
            {SCT + 0x044, "SCT.STATE", 0, 0x001F001F, 0},
            {SCT + 0x048, "SCT.INPUT", 0, 0, 0},
            {SCT + 0x04C, "SCT.REGMODE", 0, 0x001F001F, 0},
            {SCT + 0x050, "SCT.OUTPUT", 0, 0xF, 0},
            {SCT + 0x054, "SCT.OUTPUTDIRCTRL", 0, 0xFF, 0},
            {SCT + 0x058, "SCT.RES", 0, 0xFF, 0},
            {SCT + 0x0F0, "SCT.EVEN", 0, 0x3F, 0},
            {SCT + 0x0F4, "SCT.EVFLAG", 0, 0, 0},
            {SCT + 0x0F8, "SCT.CONEN", 0, 0xF, 0},
            {SCT + 0x0FC, "SCT.CONFLAG", 0, 0, 0},
            {SCT + 0x100, "SCT.MATCH0", 0, 0xFFFFFFFF, 0},
            {SCT + 0x110, "SCT.MATCH4", 0, 0xFFFFFFFF, 0},
            {SCT + 0x210, "SCT.MATCHREL4", 0, 0xFFFFFFFF, 0},
            {SCT + 0x300, "SCT.EV_STATE0", 0, 0x3, 0},
            {SCT + 0x32C, "SCT.EV_CTRL5", 0, 0x7FFFFF, 0},
            {SCT + 0x518, "SCT.OUT_SET3", 0, 0x3F, 0},
            {SCT + 0x51C, "SCT.OUT_CLR3", 0, 0x3F, 0},
        },
        kClocks);
}

// Gaps between the registers answer as such.
TEST_F(InertTest, OffsetsWithoutARegisterAreNoted) {
    EXPECT_EQ(rd(SCT + 0x530), 0u); // behind OUT3_CLR
    wr(I2C + 0x1C, 5);
    EXPECT_EQ(chip.registerName(I2C + 0x1C), "I2C.?");
    unsigned gaps = 0;
    // One gap was read and one written, which makes two. Counting by text keeps other messages,
    // such as a block's first-access note, out of the sum.
    for (const std::string &n : notes)
        gaps += n.find("no register at") != std::string::npos;
    EXPECT_EQ(gaps, 2u);
}

TEST_F(InertTest, ClockGateAndResetLineAsForTheOtherBlocks) {
    const struct {
        uint32_t address;
        // gate is a bit of SYSAHBCLKCTRL and line a bit of PRESETCTRL; they differ for I2C (5 and
        // 6) and agree for the SCT (8).
        unsigned gate, line;
        uint32_t reset;
    } blocks[] = {
        {I2C + 0x24, 5, 6, 0x77},
        {SCT + 0x000, 8, 8, 0x1E00},
    };
    for (const auto &b : blocks) {
        SCOPED_TRACE(chip.registerName(b.address));
        wr(b.address, 0x12);
        EXPECT_EQ(rd(b.address), 0x12u);
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << b.line));
        EXPECT_EQ(rd(b.address), 0u) << "held in reset";
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << b.line));
        EXPECT_EQ(rd(b.address), b.reset) << "after the pulse";
        // The pulse discarded the first 0x12, so it is written again. It differs from both reset
        // values, so the last check can tell a kept register from a reset one.
        wr(b.address, 0x12);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << b.gate));
        EXPECT_EQ(rd(b.address), 0u) << "clock off";
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << b.gate));
        EXPECT_EQ(rd(b.address), 0x12u) << "clock on again";
    }
}

// The firmware learns once per block that nothing happens behind the registers; a debugger's
// read says nothing.
TEST_F(InertTest, FirstAccessIsNotedOncePerBlock) {
    uint32_t v;
    // The peek has to come before any rd or wr of the SCT, because the first of those adds the
    // note.
    EXPECT_TRUE(chip.peek(SCT + 0x004, 4, v));
    EXPECT_EQ(v, 0x00040004u);
    EXPECT_TRUE(notes.empty());
    wr(SCT + 0x100, 0x55);
    rd(SCT + 0x004);
    rd(SCT + 0x100);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("SCT (0x50004000) has its registers only"), std::string::npos);
    EXPECT_EQ(rd(SCT + 0x004), 0x00040004u) << "the counter does not run";
}

} // namespace
} // namespace lpc810sim
