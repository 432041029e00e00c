/*
 * Drives the simulated watchdog through register reads and writes at chosen core cycles, and
 * checks its count, flags, interrupt and reset requests. The fixture first gives the registers
 * their clock and sets up and powers the oscillator; start() then loads, enables and feeds, so the
 * count runs from the cycle of that feed. Tests step to just before an expected edge and then onto
 * it, which pins each event to one cycle. The final test compares runs with and without a saved
 * state loaded, using its own copy of the setup.
 */
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t WWDT = 0x40000000, MOD = WWDT, TC = WWDT + 4, FEED = WWDT + 8, TV = WWDT + 0xC,
                   WARNINT = WWDT + 0x14, WINDOW = WWDT + 0x18;
constexpr uint32_t SYSRSTSTAT = SYSCON + 0x030;
constexpr uint32_t WDEN = 1, WDRESET = 2, WDTOF = 4, WDINT = 8, WDPROTECT = 16, LOCK = 32;
// Core cycles for one step of the counter: 12,000,000 / 75,000 = 160.
constexpr uint64_t kTick = 160; // 0.6 MHz / 2 / 4 = 75 kHz from a 12 MHz core clock

struct WwdtTest : ChipTest {
    WwdtTest() {
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 17));
        wr(WDTOSCCTRL, 1u << 5);
        wr(PDRUNCFG, rd(PDRUNCFG) & ~(1u << 6));
    }
    void feed() {
        wr(FEED, 0xAA);
        wr(FEED, 0x55);
    }
    // Enabled with `mod`, TC 0x100, fed now.
    void start(uint32_t mod) {
        // TC and MOD come before the feed because the feed loads the counter from TC and starts it
        // only if WDEN is already set.
        wr(TC, 0x100);
        wr(MOD, mod);
        feed();
    }
};

TEST_F(WwdtTest, ResetValues) {
    EXPECT_EQ(rd(MOD), 0u);
    EXPECT_EQ(rd(TC), 0xFFu);
    EXPECT_EQ(rd(TV), 0xFFu);
    EXPECT_EQ(rd(WARNINT), 0u);
    EXPECT_EQ(rd(WINDOW), 0xFFFFFFu);
    EXPECT_EQ(rd(SYSRSTSTAT), 1u) << "power-on";
    EXPECT_FALSE(chip.readIsStable(TV));
    wr(TC, 0x10);
    EXPECT_EQ(rd(TC), 0xFFu) << "TC below 0xFF loads 0xFF";
    // Only the low ten bits are kept, so 0xFFFF reads back as 0x3FF.
    wr(WARNINT, 0xFFFF);
    EXPECT_EQ(rd(WARNINT), 0x3FFu);
}

TEST_F(WwdtTest, TimeOutResetsTheChipAndSysrststatSaysWhy) {
    start(WDEN | WDRESET);
    at(kTick - 1);
    EXPECT_EQ(rd(TV), 0x100u);
    at(kTick);
    EXPECT_EQ(rd(TV), 0xFFu);
    at(0x100 * kTick - 1);
    EXPECT_EQ(chip.takeResetRequest(), 0u);
    // The feed was at cycle 0, so 256 steps of 160 cycles end at cycle 40960.
    at(0x100 * kTick);
    EXPECT_EQ(chip.takeResetRequest(), uint32_t(Syscon::kRstWdt));
    // The chip only posts a request; the test has to carry out the reset itself, passing the cause
    // on.
    chip.reset(Syscon::kRstWdt);
    // 5 is the power-on bit 1 plus the watchdog bit 4; writing 4 below clears just that one.
    EXPECT_EQ(rd(SYSRSTSTAT), 5u);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 17));
    EXPECT_EQ(rd(MOD), WDTOF) << "the flag outlasts the reset it caused";
    wr(SYSRSTSTAT, 4);
    EXPECT_EQ(rd(SYSRSTSTAT), 1u);
    at(0x400 * kTick);
    EXPECT_EQ(chip.takeResetRequest(), 0u) << "stopped after the reset";
}

TEST_F(WwdtTest, WarningInterruptAndTimeOutWithoutReset) {
    wr(WARNINT, 0x80);
    start(WDEN);
    // The count falls from 0x100 to the warning value 0x80 after 0x80 steps.
    at(0x80 * kTick - 1);
    EXPECT_TRUE(irqs.empty());
    at(0x80 * kTick);
    EXPECT_EQ(rd(MOD), WDEN | WDINT);
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{12, true}}));
    // WDEN is absent from this write yet stays set, since a write of 0 cannot disable the
    // watchdog.
    wr(MOD, WDINT);
    EXPECT_EQ(rd(MOD), WDEN | WDINT) << "no clear while the counter is at or below WARNINT";
    // The reload lifts the counter back to 0x100, above WARNINT, and only then can WDINT be
    // cleared.
    feed();
    wr(MOD, WDINT);
    EXPECT_EQ(rd(MOD), WDEN);
    EXPECT_EQ(irqs.back(), std::make_pair(12u, false));
    // Counted from the second feed, made at step 0x80. The count passes WARNINT again on the way
    // down, so WDINT returns along with WDTOF.
    at(0x80 * kTick + 0x100 * kTick);
    EXPECT_EQ(rd(MOD), WDEN | WDINT | WDTOF);
    EXPECT_EQ(rd(TV), 0u);
    EXPECT_EQ(chip.takeResetRequest(), 0u);
    wr(MOD, WDINT); // writing 0 to WDTOF clears it
    EXPECT_EQ(rd(MOD) & WDTOF, 0u);
}

TEST_F(WwdtTest, SetOnceBitsAndAFeedWithoutEnable) {
    feed();
    at(1000 * kTick);
    EXPECT_EQ(rd(TV), 0xFFu) << "not enabled: does not count";
    wr(MOD, WDEN | WDRESET | WDPROTECT | LOCK);
    wr(MOD, 0);
    EXPECT_EQ(rd(MOD), WDEN | WDRESET | WDPROTECT | LOCK);
    EXPECT_EQ(rd(TV), 0xFFu) << "enabled, but counts only from a feed";
    wr(PDRUNCFG, rd(PDRUNCFG) | (1u << 6));
    EXPECT_EQ(rd(PDRUNCFG) & (1u << 6), 0u) << "LOCK keeps the oscillator on";
}

// Each breach of the protocol sets WDTOF and, with WDRESET, resets at once.
TEST_F(WwdtTest, ErrorsResetAtOnce) {
    const struct {
        const char *what;
        // At the time of the writes the counter is 0xFF: within a window of 0x100, above one of
        // 0x80. 0xFFFFFF lets a feed through at any count.
        uint32_t mod, window, warnint;
        std::vector<std::pair<uint32_t, uint32_t>> writes; // one tick after the start
        bool error;
    } rows[] = {
        {"feed inside the window", WDEN | WDRESET, 0x100, 0, {{FEED, 0xAA}, {FEED, 0x55}}, false},
        {"feed above the window", WDEN | WDRESET, 0x80, 0, {{FEED, 0xAA}, {FEED, 0x55}}, true},
        {"0xAA then another register",
         WDEN | WDRESET,
         0xFFFFFF,
         0,
         {{FEED, 0xAA}, {TC, 0x200}},
         true},
        {"0xAA then a wrong value",
         WDEN | WDRESET,
         0xFFFFFF,
         0,
         {{FEED, 0xAA}, {FEED, 0x56}},
         true},
        {"protect: TC changed above WARNINT",
         WDEN | WDRESET | WDPROTECT,
         0xFFFFFF,
         0x80,
         {{TC, 0x300}},
         true},
        {"flexible: TC changed any time", WDEN | WDRESET, 0xFFFFFF, 0x80, {{TC, 0x300}}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip.reset();
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 17));
        wr(WDTOSCCTRL, 1u << 5);
        wr(PDRUNCFG, rd(PDRUNCFG) & ~(1u << 6));
        wr(MOD, WDINT); // clears WDTOF left by the row before
        wr(WINDOW, r.window);
        wr(WARNINT, r.warnint);
        start(r.mod);
        // Relative to now(), as the rows share one chip and need not begin at cycle 0.
        at(now() + kTick);
        for (auto [address, value] : r.writes)
            wr(address, value);
        EXPECT_EQ(chip.takeResetRequest(), r.error ? uint32_t(Syscon::kRstWdt) : 0u);
        EXPECT_EQ((rd(MOD) & WDTOF) != 0, r.error);
    }
}

TEST_F(WwdtTest, OscillatorPoweredDownStopsTheCount) {
    start(WDEN);
    at(10 * kTick);
    EXPECT_EQ(rd(TV), 0x100u - 10);
    // Without LOCK the power-down bit takes effect, and the counter holds at 246.
    wr(PDRUNCFG, rd(PDRUNCFG) | (1u << 6));
    at(1000 * kTick);
    EXPECT_EQ(rd(TV), 0x100u - 10);
}

// The watchdog counting towards its warning, with a feed half written, and counting down after
// the warning: after a load both warn, time out and reset alike.
TEST(WwdtState, CountingGoesOnAfterALoad) {
    auto start = [](LoggedChip &c) {
        c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 17));
        c.wr(WDTOSCCTRL, 1u << 5);
        c.wr(PDRUNCFG, c.rd(PDRUNCFG) & ~(1u << 6));
        c.wr(TC, 0x100);
        c.wr(WARNINT, 0x80);
        c.wr(MOD, WDEN | WDRESET);
        c.wr(FEED, 0xAA);
        c.wr(FEED, 0x55);
    };
    auto then = [](LoggedChip &c) {
        c.look(TV);
        // Completes the pair in the case that wrote 0xAA before the save, so the half-written feed
        // has to be part of the saved state.
        c.wr(FEED, 0x55);
        c.look(TV);
        c.runTo(c.now() + 200 * kTick);
        c.look(MOD);
        c.log.push_back("reset " + std::to_string(c.chip.takeResetRequest()));
    };
    const StateCase cases[] = {
        {"before the warning, a feed half written",
         [&](LoggedChip &c) {
             start(c);
             // Seven cycles past a step edge, so the part of the step already elapsed must survive
             // the load too.
             c.runTo(50 * kTick + 7);
             c.wr(FEED, 0xAA);
         },
         then},
        {"after the warning",
         [&](LoggedChip &c) {
             start(c);
             // Step 150 lies past the warning at step 128, with 256 - 150 = 106 still to count,
             // fewer than the 200 steps run afterwards.
             c.runTo(150 * kTick + 3);
         },
         then},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
