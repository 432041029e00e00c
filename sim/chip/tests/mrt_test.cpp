/*
 * Checks the multi-rate timer's channels cycle by cycle: how an interval starts, ends, reloads,
 * pauses and stalls the bus, and whether it survives a save and load. A test writes CTRL for the
 * mode, then INTVAL to start the channel, and moves simulated time with at, which takes an
 * absolute cycle. Register accesses take no simulated time here, so expected cycles follow from
 * the INTVAL values alone. The channels share interrupt 10 and the IDLE_CH register.
 */
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t INTVAL0 = MRT, TIMER0 = MRT + 4, CTRL0 = MRT + 8, STAT0 = MRT + 0xC;
constexpr uint32_t INTVAL1 = MRT + 0x10, CTRL1 = MRT + 0x18, STAT1 = MRT + 0x1C;
constexpr uint32_t TIMER2 = MRT + 0x24;
constexpr uint32_t INTVAL2 = MRT + 0x20, INTVAL3 = MRT + 0x30, IDLE_CH = MRT + 0xF4;

struct MrtTest : ChipTest {
    MrtTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10)); }
    // Bit 0 of STAT is the interval flag, cleared by writing 1; bit 1 reads 1 while the channel
    // runs.
    bool flag(uint32_t stat) { return rd(stat) & 1; }
};

TEST_F(MrtTest, RepeatModeEndsAnIntervalEveryIvalueCycles) {
    wr(CTRL0, 1);
    wr(INTVAL0, 24000); // idle channel: starts at once
    EXPECT_EQ(rd(STAT0), 2u) << "running, no flag";
    // TIMER counts from IVALUE - 1 down to 0, so it reads 0 at cycle 23999 and the interval ends
    // one cycle later, after exactly 24000.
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
    // Bit 31 is LOAD: the 1000 cycles start over at 600 and end at 1600 instead of 1000.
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
    // Without LOAD the running interval still ends at 1000; the 300 counts from there, to 1300.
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
    // The flag is still pending from cycle 50, so enabling the interrupt raises it at once,
    // without a new interval.
    wr(CTRL1, (1u << 1) | 1);
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{10, true}}));
}

TEST_F(MrtTest, CountersStandWhileTheClockIsOff) {
    wr(INTVAL0, 1000);
    at(400);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 10));
    at(5000);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10));
    // 400 of the 1000 cycles had passed when the clock stopped, so TIMER goes on from 1000 - 400 -
    // 1 = 599 and the remaining 600 cycles end at 5600.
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

namespace lpc810sim {
namespace {

// IDLE_CH names the lowest channel that neither runs nor holds its flag.
TEST_F(MrtTest, IdleChannelIsTheLowestNeitherRunningNorFlagged) {
    const struct {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> writes; // then 100 cycles go by
        // The channel number times 16: 0x10 is channel 1. With every channel busy it reads 0x00,
        // just as for channel 0, and only the note tells the two apart.
        uint32_t idle;
        bool noted;
    } cases[] = {
        {"all idle", {}, 0x00, false},
        {"0 runs", {{INTVAL0, 1000}}, 0x10, false},
        {"0 and 1 run", {{INTVAL0, 1000}, {INTVAL1, 1000}}, 0x20, false},
        {"0 ended with its flag set", {{CTRL0, 2}, {INTVAL0, 50}}, 0x10, false},
        {"0 ended, its flag cleared", {{CTRL0, 2}, {INTVAL0, 50}, {STAT0, 1}}, 0x00, false},
        {"2 runs, 0 and 1 do not", {{INTVAL2, 1000}}, 0x00, false},
        {"every channel runs: nothing to encode",
         {{INTVAL0, 1000}, {INTVAL1, 1000}, {INTVAL2, 1000}, {INTVAL3, 1000}},
         0x00,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A pulse on the timer's reset line stops the channels and clears the flags the previous
        // case left.
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 7));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 7));
        notes.clear();
        uint64_t start = now();
        for (auto [address, value] : c.writes) {
            // The flag can be cleared only once it is set, so this write waits until the 50-cycle
            // interval is over.
            if (address == STAT0)
                at(start + 100);
            wr(address, value);
        }
        at(start + 100);
        uint32_t peeked = 0;
        EXPECT_TRUE(chip.peek(IDLE_CH, 4, peeked));
        EXPECT_EQ(peeked, c.idle);
        EXPECT_TRUE(notes.empty()) << "a debugger's read notes nothing";
        EXPECT_EQ(rd(IDLE_CH), c.idle);
        EXPECT_EQ(notes.size(), c.noted ? 1u : 0u);
    }
}

// In bus-stall mode a write of INTVAL that starts or restarts the channel holds the bus until
// the interval ends; in the other modes and without a load it does not.
TEST_F(MrtTest, BusStallHoldsTheWriteUntilTheIntervalEnds) {
    const struct {
        const char *what;
        uint32_t ctrl;
        uint32_t first, second; // INTVAL writes 300 cycles apart; 0: none
        // The stall is what remains of the interval after the write. 300 cycles into 1000, a plain
        // write of 500 leaves 700, while a force load starts a fresh 500.
        uint64_t stall;         // of the last write
    } cases[] = {
        {"bus-stall, idle channel", 4, 1000, 0, 1000},
        {"bus-stall, force load", 4, 1000, 0x80000000u | 500, 500},
        {"bus-stall, new value at the end: the running interval", 4, 1000, 500, 700},
        {"one-shot", 2, 1000, 0, 0},
        {"repeat", 0, 1000, 0, 0},
        {"bus-stall, 0 written to an idle channel", 4, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 7));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 7));
        wr(CTRL0, c.ctrl);
        wr(INTVAL0, c.first);
        if (c.second != 0) {
            at(now() + 300);
            wr(INTVAL0, c.second);
        }
        // wr does not move time on by the stall; writeStall reports it, and the test steps that
        // far itself below.
        EXPECT_EQ(chip.writeStall(), c.stall);
        wr(STAT0, 0); // another write: no stall
        EXPECT_EQ(chip.writeStall(), 0u);
        at(now() + c.stall);
        if (c.stall != 0) {
            EXPECT_EQ(rd(STAT0), 1u) << "done: the flag set, not running";
        }
    }
    EXPECT_TRUE(notes.empty());
}

// A channel's interval, its pending flag, a stop at the end of the interval and a pause with the
// clock off come back with a load, and each channel ends its interval on the same cycle.
TEST(MrtState, ChannelsGoOnAfterALoad) {
    auto clock = [](LoggedChip &c, bool on) {
        uint32_t gates = c.rd(SYSAHBCLKCTRL);
        c.wr(SYSAHBCLKCTRL, on ? gates | (1u << 10) : gates & ~(1u << 10));
    };
    const StateCase cases[] = {
        {"repeating with its interrupt pending",
         [&](LoggedChip &c) {
             clock(c, true);
             c.wr(CTRL0, 1);
             c.wr(INTVAL0, 1000);
             // Halfway through the second interval, with the flag of the first, which ended at
             // 1000, still uncleared.
             c.runTo(1500);
         },
         [](LoggedChip &c) {
             c.look(TIMER0);
             c.runTo(2600);
             c.look(STAT0);
             c.wr(STAT0, 1);
             c.runTo(3100);
             c.look(TIMER0);
         }},
        {"to stop at the end of its interval",
         [&](LoggedChip &c) {
             clock(c, true);
             c.wr(CTRL1, 1);
             c.wr(INTVAL1, 1000);
             c.at(300);
             // Without LOAD the 0 takes effect at the end of the running interval, at 1000. The
             // save at 500 thus has to carry a stop that is still to come; if it were lost, the
             // channel would still be running at 2500.
             c.wr(INTVAL1, 0);
             c.runTo(500);
         },
         [](LoggedChip &c) {
             c.runTo(2500);
             c.look(STAT1);
             c.look(IDLE_CH);
         }},
        {"paused with its clock off",
         [&](LoggedChip &c) {
             clock(c, true);
             c.wr(CTRL0, 1u << 1 | 1); // one-shot
             c.wr(INTVAL0, 800);
             c.wr(INTVAL2, 5000);
             c.at(300);
             clock(c, false);
             c.at(500);
         },
         [&](LoggedChip &c) {
             // Both channels had run 300 cycles when the clock stopped, so at 700 channel 0 has
             // 500 left and ends at 1200, while channel 2 is still counting at 1400.
             c.at(700);
             clock(c, true);
             c.runTo(1400);
             c.look(STAT0);
             c.look(TIMER2);
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
