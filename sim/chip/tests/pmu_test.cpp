#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t PMU = 0x40020000, PCON = PMU, GPREG0 = PMU + 4, DPDCTRL = PMU + 0x14;
constexpr uint32_t SLEEPFLAG = 1u << 8, DPDFLAG = 1u << 11, NODPD = 1u << 3;

// Reset values, the write-1-to-clear flags, NODPD that only power-on clears, and the always-on
// registers that a system reset leaves alone (PCON.PM is not among them).
TEST_F(ChipTest, PmuRegistersAndWhatOutlastsAReset) {
    for (uint32_t offset = 0; offset <= 0x14; offset += 4)
        EXPECT_EQ(rd(PMU + offset), 0u) << chip.registerName(PMU + offset);
    chip.pmu().setFlags(SLEEPFLAG | DPDFLAG);
    wr(PCON, 2 | NODPD);
    EXPECT_EQ(rd(PCON), 2u | NODPD | SLEEPFLAG | DPDFLAG);
    wr(PCON, 2 | SLEEPFLAG);
    EXPECT_EQ(rd(PCON), 2u | NODPD | DPDFLAG) << "SLEEPFLAG cleared, NODPD stays";
    wr(PCON, 5);
    EXPECT_EQ(rd(PCON) & 7, 0u) << "power modes 4-7 mean nothing";
    EXPECT_EQ(notes.size(), 1u);
    wr(PCON, 1);
    wr(GPREG0 + 12, 0xCAFE);
    wr(DPDCTRL, 0xABC5);
    chip.reset(Syscon::kRstSys);
    EXPECT_EQ(rd(PCON), NODPD | DPDFLAG);
    EXPECT_EQ(rd(GPREG0 + 12), 0xCAFEu);
    EXPECT_EQ(rd(DPDCTRL), 0xABC5u);
}

constexpr uint32_t STARTERP0 = SYSCON + 0x204, STARTERP1 = SYSCON + 0x214;
constexpr uint32_t WKT_CTRL = 0x40008000, WKT_COUNT = 0x40008000 + 0xC;
constexpr uint32_t PINTSEL0 = SYSCON + 0x178, PINT_SIENF = 0xA0004014;
constexpr uint32_t WAKEPAD_DISABLE = 1u << 1, LPOSCEN = 1u << 2, LPOSCDPDEN = 1u << 3;
constexpr uint32_t kWktStart = 1u << 15, kPint0Start = 1u << 0;
// The reset out of deep power-down comes its wake-up time after the request: cycles at 12 MHz.
constexpr uint64_t kDeepPowerDownWakeup =
    uint64_t(PowerModes::kWakeupSeconds[PowerModes::kDeepPowerDown] * 12e6) + 1;

struct PowerModeTest : ChipTest {
    int clockStops = 0, clockStarts = 0;
    PowerModeTest() {
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 9)); // WKT
        chip.onCoreClock([this](bool running) { ++(running ? clockStarts : clockStops); });
    }
    // WFI with SLEEPDEEP in the power mode `pcon`.
    void sleepDeep(uint32_t pcon) {
        wr(PCON, pcon);
        chip.sleepChanged(true, true);
    }
};

// A wake-up interrupt that is already asking when the chip enters deep-sleep or power-down wakes
// it at once; one that STARTERP0/1 do not enable leaves it asleep. In deep power-down the wake-up
// timer's alarm, or the WAKEUP pin held low unless WAKEPAD_DISABLE, resets it at once.
TEST_F(PowerModeTest, AWakeUpRequestAlreadyThereEndsTheModeAtOnce) {
    enum Source { kWkt, kPinInterrupt, kWakeupPin, kWakeupPinDisabled };
    const struct {
        const char *what;
        uint32_t pcon;
        Source source;
        uint32_t starterp0, starterp1;
        PowerModes::Mode after;
        uint32_t reset;
    } rows[] = {
        {"deep-sleep, WKT", 1, kWkt, 0, kWktStart, PowerModes::kSleep, 0},
        {"power-down, WKT", 2, kWkt, 0, kWktStart, PowerModes::kSleep, 0},
        {"power-down, pin interrupt", 2, kPinInterrupt, kPint0Start, 0, PowerModes::kSleep, 0},
        {"power-down, WKT not enabled", 2, kWkt, kPint0Start, 0, PowerModes::kPowerDown, 0},
        {"deep-sleep, pin interrupt not enabled", 1, kPinInterrupt, 0, kWktStart,
         PowerModes::kDeepSleep, 0},
        {"deep power-down, WKT", 3, kWkt, 0, 0, PowerModes::kDeepPowerDown, Syscon::kRstPor},
        {"deep power-down, WAKEUP low", 3, kWakeupPin, 0, 0, PowerModes::kDeepPowerDown,
         Syscon::kRstPor},
        {"deep power-down, WAKEUP low but WAKEPAD_DISABLE", 3, kWakeupPinDisabled, 0, 0,
         PowerModes::kDeepPowerDown, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip.reset();
        chip.pins().drive(1, -1, chip.seconds());
        chip.pins().drive(4, -1, chip.seconds());
        wr(DPDCTRL, r.source == kWakeupPinDisabled ? WAKEPAD_DISABLE : 0);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 9));
        clockStops = clockStarts = 0;
        if (r.source == kWakeupPin || r.source == kWakeupPinDisabled) {
            chip.pins().drive(4, 0, chip.seconds());
        } else if (r.source == kPinInterrupt) {
            wr(PINTSEL0, 1);
            wr(PINT_SIENF, 1);
            chip.pins().drive(1, 0, chip.seconds());
        } else {
            wr(WKT_COUNT, 1);
            at(now() + 16);
            ASSERT_TRUE(rd(WKT_CTRL) & 2) << "the alarm";
        }
        wr(STARTERP0, r.starterp0);
        wr(STARTERP1, r.starterp1);
        sleepDeep(r.pcon);
        // Woken, the clocks run again at once; the mode lasts until the core resumes after the
        // wake-up time, and the reset out of deep power-down comes that time after the request.
        bool woken = r.after == PowerModes::kSleep;
        EXPECT_EQ(chip.power().deep(), !woken);
        if (!woken) {
            EXPECT_EQ(chip.power().mode(), r.after);
        }
        EXPECT_EQ(clockStops, 1);
        EXPECT_EQ(clockStarts, woken ? 1 : 0);
        at(now() + kDeepPowerDownWakeup);
        EXPECT_EQ(chip.takeResetRequest(), r.reset);
    }
}

// While the WAKEUP pin (PIO0_4) goes low in deep power-down the chip resets, unless
// WAKEPAD_DISABLE; with NODPD the core only sleeps.
TEST_F(PowerModeTest, WakeupPinAndNodpd) {
    for (uint32_t dpdctrl : {0u, WAKEPAD_DISABLE}) {
        SCOPED_TRACE(dpdctrl);
        chip.reset();
        chip.pins().drive(4, -1, chip.seconds());
        wr(DPDCTRL, dpdctrl);
        sleepDeep(3);
        at(now() + 100);
        chip.pins().drive(4, 0, chip.seconds());
        at(now() + kDeepPowerDownWakeup);
        EXPECT_EQ(chip.takeResetRequest(), dpdctrl ? 0u : Syscon::kRstPor);
    }
    chip.reset();
    sleepDeep(3 | NODPD);
    EXPECT_EQ(chip.power().mode(), PowerModes::kSleep);
    EXPECT_EQ(clockStops, 2) << "only for the two deep power-downs above";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("NODPD"), std::string::npos);
}

// The wake-up timer on the low-power oscillator, 3 ticks of 10 kHz (3600 cycles at 12 MHz):
// the oscillator runs in deep-sleep and power-down with LPOSCEN, in deep power-down only with
// LPOSCDPDEN as well.
TEST_F(PowerModeTest, DeepPowerDownRunsTheLowPowerOscillatorOnlyWithLposcdpden) {
    const struct {
        uint32_t pcon, dpdctrl;
        bool wakes;
    } rows[] = {
        {1, LPOSCEN, true},
        {2, LPOSCEN, true},
        {3, LPOSCEN, false},
        {3, LPOSCEN | LPOSCDPDEN, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("PCON " + std::to_string(r.pcon) + ", DPDCTRL " + std::to_string(r.dpdctrl));
        chip.reset();
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 9));
        wr(STARTERP1, kWktStart);
        wr(DPDCTRL, r.dpdctrl);
        wr(WKT_CTRL, 1);
        wr(WKT_COUNT, 3);
        uint64_t start = now();
        sleepDeep(r.pcon);
        at(start + 3 * 1200 - 1);
        EXPECT_TRUE(chip.power().deep()) << "not before the third tick";
        EXPECT_EQ(chip.takeResetRequest(), 0u);
        at(start + 100 * 1200);
        if (r.pcon == 3) {
            EXPECT_EQ(chip.takeResetRequest(), r.wakes ? Syscon::kRstPor : 0u);
            EXPECT_EQ(chip.power().mode(), PowerModes::kDeepPowerDown);
        } else {
            EXPECT_FALSE(chip.power().deep()) << "woken";
        }
    }
}

// A chip in power-down or deep power-down, the wake-up timer counting on the low-power
// oscillator to wake it, or the wake-up under way: after a load it wakes (or resets) on the same
// cycle, with the same time spent in each mode.
TEST(PowerModesState, SleepingAndWakingGoOnAfterALoad) {
    auto asleep = [](LoggedChip &c, uint32_t pcon, uint64_t until) {
        c.runTo(1000);
        c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 9)); // WKT
        c.wr(STARTERP1, kWktStart);
        c.wr(DPDCTRL, LPOSCEN | LPOSCDPDEN);
        c.wr(WKT_CTRL, 1);   // the low-power oscillator
        c.wr(WKT_COUNT, 20); // 2 ms
        c.wr(GPREG0, 0x1234);
        c.wr(PCON, pcon);
        c.chip.sleepChanged(true, true);
        c.runTo(until);
    };
    auto then = [](LoggedChip &c) {
        c.wr(WKT_CTRL, 3); // the alarm cleared, and again in 0.3 ms
        c.wr(WKT_COUNT, 3);
        c.runTo(30000);
        c.chip.sleepChanged(false, false);
        c.log.push_back("reset " + std::to_string(c.chip.takeResetRequest()));
        for (auto mode : {PowerModes::kActive, PowerModes::kPowerDown, PowerModes::kDeepPowerDown})
            c.log.push_back(std::to_string(c.chip.power().spent(mode, c.chip.seconds())));
        c.look(PCON);
        c.look(GPREG0);
    };
    const StateCase cases[] = {
        {"power-down", [&](LoggedChip &c) { asleep(c, 2, 12000); }, then},
        {"deep power-down", [&](LoggedChip &c) { asleep(c, 3, 12000); }, then},
        {"power-down, waking", [&](LoggedChip &c) { asleep(c, 2, 25100); }, then},
        {"deep power-down, waking", [&](LoggedChip &c) { asleep(c, 3, 25100); }, then},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
