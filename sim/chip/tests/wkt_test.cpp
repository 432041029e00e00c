#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t WKT = 0x40008000, CTRL = WKT, COUNT = WKT + 0xC;
constexpr uint32_t DPDCTRL = 0x40020014;

struct WktTest : ChipTest {
    WktTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 9)); }
    bool alarm() { return rd(CTRL) & 2; }
};

TEST_F(WktTest, ResetValues) {
    EXPECT_EQ(rd(CTRL), 0u);
    EXPECT_EQ(rd(COUNT), 0u);
    EXPECT_FALSE(chip.readIsStable(COUNT));
    EXPECT_TRUE(chip.readIsStable(CTRL));
}

// 750 kHz from the 12 MHz IRC: one step every 16 core cycles.
TEST_F(WktTest, DividedIrcAlarmAfterCountTicks) {
    wr(COUNT, 100);
    at(15);
    EXPECT_EQ(rd(COUNT), 100u);
    at(16);
    EXPECT_EQ(rd(COUNT), 99u);
    at(1599);
    EXPECT_EQ(rd(COUNT), 1u);
    EXPECT_FALSE(alarm());
    EXPECT_TRUE(irqs.empty());
    at(1600);
    EXPECT_EQ(rd(COUNT), 0u);
    EXPECT_TRUE(alarm());
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{15, true}}));
    wr(CTRL, 0);
    EXPECT_TRUE(alarm()) << "writing 0 leaves the flag";
    wr(CTRL, 2);
    EXPECT_FALSE(alarm());
    EXPECT_EQ(irqs.back(), std::make_pair(15u, false));
    at(100000);
    EXPECT_FALSE(alarm()) << "it stopped at 0";
}

TEST_F(WktTest, LowPowerOscillatorNeedsItsEnable) {
    wr(CTRL, 1);
    wr(COUNT, 3);
    at(100000);
    EXPECT_EQ(rd(COUNT), 3u) << "no clock without LPOSCEN";
    wr(DPDCTRL, 1u << 2); // 10 kHz: 1200 core cycles a step from here
    at(100000 + 3 * 1200 - 1);
    EXPECT_FALSE(alarm());
    at(100000 + 3 * 1200);
    EXPECT_TRUE(alarm());
}

TEST_F(WktTest, ClearCounterStopsWithoutAlarm) {
    wr(COUNT, 10);
    at(50);
    wr(CTRL, 4);
    EXPECT_EQ(rd(CTRL), 0u) << "CLEARCTR reads 0";
    EXPECT_EQ(rd(COUNT), 0u);
    at(10000);
    EXPECT_FALSE(alarm());
    wr(COUNT, 1);
    at(10016);
    EXPECT_TRUE(alarm()) << "a new COUNT starts it again";
}

// Half way through a tick the core clock halves: the rest of that tick takes 4 cycles, the next
// nine 8 each.
TEST_F(WktTest, CoreClockChangeKeepsTheTickInProgress) {
    wr(COUNT, 10);
    at(8);
    wr(SYSAHBCLKDIV, 2);
    at(83);
    EXPECT_FALSE(alarm());
    EXPECT_EQ(rd(COUNT), 1u);
    at(84);
    EXPECT_TRUE(alarm());
}

TEST_F(WktTest, IrcPoweredDownStopsTheDividedClock) {
    wr(MAINCLKSEL, 2); // the core on the watchdog oscillator, so that the IRC may go
    wr(WDTOSCCTRL, 0x1E0);
    wr(PDRUNCFG, rd(PDRUNCFG) & ~(1u << 6));
    wr(MAINCLKUEN, 1);
    wr(COUNT, 5);
    wr(PDRUNCFG, rd(PDRUNCFG) | 3);
    at(1000000);
    EXPECT_EQ(rd(COUNT), 5u);
}

// The wake-up timer counting on either clock, with the core clock changed under it: after a load
// it reads the same and raises its alarm on the same cycle.
TEST(WktState, CountingGoesOnAfterALoad) {
    auto start = [](LoggedChip &c, uint32_t ctrl) {
        c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 9));
        c.wr(DPDCTRL, 1u << 2); // the low-power oscillator on
        c.wr(CTRL, ctrl);
        c.wr(COUNT, 40);
    };
    auto then = [](LoggedChip &c) {
        c.look(COUNT);
        c.wr(SYSAHBCLKDIV, 1);
        c.runTo(c.now() + 50000);
        c.look(CTRL);
    };
    const StateCase cases[] = {
        {"on the divided IRC",
         [&](LoggedChip &c) {
             start(c, 0);
             c.runTo(100);
             c.wr(SYSAHBCLKDIV, 2);
             c.runTo(205);
         },
         then},
        {"on the low-power oscillator",
         [&](LoggedChip &c) {
             start(c, 1);
             c.runTo(12345);
         },
         then},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
