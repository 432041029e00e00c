/*
 * Tests pin levels as seen through the GPIO registers and through the change callback. The fixture
 * records the reported changes in order, so a test can check how many there were as well as what
 * they said. Inputs are driven from outside with drive(), outputs through the direction, set and
 * clear registers.
 */
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

struct PinsTest : ChipTest {
    std::vector<PinChange> changes;
    PinsTest() {
        chip.pins().onChange([this](const PinChange &c) { changes.push_back(c); });
    }
};

TEST_F(PinsTest, InputsReadTheirPullUps) {
    EXPECT_EQ(rd(PIN0) & 0x3F, 0x3Fu);
    EXPECT_EQ(rd(0xA0000000) & 0xFF, 1u) << "byte pin register B0";
}

TEST_F(PinsTest, SwdioKeepsPio02FromGpioUntilTheSwitchMatrixReleasesIt) {
    wr(DIR0, 0x4); // output, latch 0
    EXPECT_TRUE(changes.empty()) << "SWDIO still owns the pin";
    // A 1 bit switches a fixed pin function off; here bit 6 alone stays 0. The direction and latch
    // written earlier now reach the pin, which falls from its pull-up to 0.
    wr(PINENABLE0, 0xFFFFFFBF);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].pin, 2u);
    EXPECT_FALSE(changes[0].level);
    at(2400);
    wr(SET0, 0x4);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[1].level);
    EXPECT_DOUBLE_EQ(changes[1].seconds, 2400 / 12e6);
    wr(SET0, 0x4); // no change, no report
    wr(CLR0, 0x4);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(rd(PIN0) & 0x4, 0u);
}

TEST_F(PinsTest, DrivenInputIsReadAndOutputsIgnoreTheOutside) {
    chip.pins().drive(1, 0, 0.5);
    EXPECT_EQ(rd(PIN0) & 0x2, 0u);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].seconds, 0.5);
    // -1 stops driving the pin, so the pull-up makes it read 1 again.
    chip.pins().drive(1, -1, 0.6);
    EXPECT_EQ(rd(PIN0) & 0x2, 0x2u);
    wr(PINENABLE0, 0xFFFFFFBF);
    wr(DIR0, 0x8);
    wr(SET0, 0x8);
    chip.pins().drive(3, 0, 0.7);
    EXPECT_EQ(rd(PIN0) & 0x8, 0x8u);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(PinsTest, GpioResetPulseMakesEveryPinAnInput) {
    wr(PINENABLE0, 0xFFFFFFBF);
    wr(DIR0, 0x4);
    EXPECT_FALSE(chip.pins().level(2));
    // Bit 10 is the GPIO reset line: the 0 resets the block, the 1 after it lets the registers
    // answer again.
    wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 10));
    wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 10));
    EXPECT_EQ(rd(DIR0), 0u);
    EXPECT_TRUE(chip.pins().level(2));
}

} // namespace
} // namespace lpc810sim
