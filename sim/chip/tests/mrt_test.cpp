/*
 * Checks the interval timers at exact cycles: a flag must be clear one cycle before the end of an
 * interval and set at the end. Writing an interval to an idle channel starts it, here at cycle 0,
 * and at() then moves to the cycle of interest. The fixture first turns on gate bit 10, since a
 * block without its clock does not respond.
 */
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t INTVAL0 = MRT, TIMER0 = MRT + 4, CTRL0 = MRT + 8, STAT0 = MRT + 0xC;
constexpr uint32_t INTVAL1 = MRT + 0x10, CTRL1 = MRT + 0x18, STAT1 = MRT + 0x1C;

struct MrtTest : ChipTest {
    MrtTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10)); }
    bool flag(uint32_t stat) { return rd(stat) & 1; }
};

TEST_F(MrtTest, RepeatModeEndsAnIntervalEveryIvalueCycles) {
    wr(CTRL0, 1);
    wr(INTVAL0, 24000); // idle channel: starts at once
    EXPECT_EQ(rd(STAT0), 2u) << "running, no flag";
    // The timer starts at the interval less one and reaches 0 one cycle before the end.
    EXPECT_EQ(rd(TIMER0), 23999u);
    at(23999);
    EXPECT_FALSE(flag(STAT0));
    EXPECT_EQ(rd(TIMER0), 0u);
    at(24000);
    EXPECT_TRUE(flag(STAT0));
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{10, true}}));
    wr(STAT0, 0); // writing 0 changes nothing
    EXPECT_TRUE(flag(STAT0));
    wr(STAT0, 1);
    EXPECT_FALSE(flag(STAT0));
    EXPECT_EQ(irqs.back(), std::make_pair(10u, false));
    at(47999);
    EXPECT_FALSE(flag(STAT0));
    at(48000);
    EXPECT_TRUE(flag(STAT0));
}

TEST_F(MrtTest, ForceLoadRestartsTheInterval) {
    wr(INTVAL0, 1000);
    at(600);
    // Bit 31 is LOAD: the interval restarts at 600 and ends at 600 + 1000 = 1600.
    wr(INTVAL0, rd(INTVAL0) | 0x80000000u);
    EXPECT_EQ(rd(INTVAL0), 1000u) << "LOAD reads 0";
    at(1599);
    EXPECT_FALSE(flag(STAT0));
    at(1600);
    EXPECT_TRUE(flag(STAT0));
}

TEST_F(MrtTest, NewValueWithoutLoadTakesEffectAtTheNextInterval) {
    wr(INTVAL0, 1000);
    at(100);
    // The running interval still ends at 1000; the next one ends at 1000 + 300 = 1300.
    wr(INTVAL0, 300);
    at(1000);
    EXPECT_TRUE(flag(STAT0));
    wr(STAT0, 1);
    at(1299);
    EXPECT_FALSE(flag(STAT0));
    at(1300);
    EXPECT_TRUE(flag(STAT0));
}

TEST_F(MrtTest, OneShotStopsAndFlagWithoutEnableRaisesNoInterrupt) {
    wr(CTRL1, 1u << 1); // one-shot, interrupt disabled
    wr(INTVAL1, 50);
    at(50);
    EXPECT_EQ(rd(STAT1), 1u) << "flag set, no longer running";
    at(500);
    EXPECT_TRUE(irqs.empty());
    // The flag is still set from cycle 50, so enabling the interrupt raises it at once.
    wr(CTRL1, (1u << 1) | 1);
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{10, true}}));
}

TEST_F(MrtTest, CountersStandWhileTheClockIsOff) {
    wr(INTVAL0, 1000);
    at(400);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 10));
    at(5000);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10));
    // The clock stopped after 400 cycles, at 999 - 400 = 599. The remaining 600 cycles run from
    // 5000 to 5600.
    EXPECT_EQ(rd(TIMER0), 599u);
    at(5599);
    EXPECT_FALSE(flag(STAT0));
    at(5600);
    EXPECT_TRUE(flag(STAT0));
}

TEST_F(MrtTest, TimerIsNotStableForPollingButStatusIs) {
    EXPECT_FALSE(chip.readIsStable(TIMER0));
    EXPECT_TRUE(chip.readIsStable(STAT0));
    EXPECT_TRUE(chip.readIsStable(INTVAL0));
}

} // namespace
} // namespace lpc810sim
