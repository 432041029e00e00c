// The power modes on the simulated board: which source wakes the chip from which mode, when,
// and what a deep power-down leaves behind. The image takes its set-up from PMU GPREG0-3.
#include "simulator.h"

#include <gtest/gtest.h>

#include <array>

namespace lpc810sim {
namespace {

constexpr uint32_t GPREG0 = 0x40020004, PCON = 0x40020000, SYSRSTSTAT = 0x40048030;
constexpr uint32_t kWktIrc = 1, kWktLowPower = 2, kPint = 4, kMrt = 8, kWwdt = 16, kI2c = 32;
constexpr uint32_t kSleep = 0, kDeepSleep = 9, kPowerDown = 10, kDeepPowerDown = 11;
constexpr uint32_t kStartPint0 = 1, kStartWwdt = 1u << 12, kStartWkt = 1u << 15;
constexpr int kNone = -1;

struct Board {
    Image image{loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-sleep-wake.elf")};
    Simulator sim{image};

    Board(uint32_t mode, uint32_t sources, uint32_t starterp0, uint32_t starterp1) {
        const uint32_t gpreg[4] = {mode, starterp1, starterp0, sources};
        for (unsigned i = 0; i < 4; ++i)
            sim.chip().write(GPREG0 + 4 * i, 4, gpreg[i]);
        sim.reset();
    }
    uint32_t word(const char *symbol) { return sim.chip().sramWord(image.address(symbol)); }
    uint32_t reg(uint32_t address) {
        uint32_t v = 0;
        sim.chip().peek(address, 4, v);
        return v;
    }
    double spent(PowerModes::Mode mode) { return sim.chip().power().spent(mode, sim.seconds()); }
};

struct Case {
    const char *what;
    uint32_t mode, sources, starterp0, starterp1;
    int irq; // the interrupt that wakes it, kNone if none does
    PowerModes::Mode asleepIn;
};

class Wake : public ::testing::TestWithParam<Case> {};

// The PIO0_1 falling edge comes 1 ms into the run; the other sources fire 1 ms after they are
// armed (MRT: 0.5 ms), just before the image sleeps; the mode lasts its wake-up time longer. A
// sleep that nothing ends, with nothing left to come, stops the run.
TEST_P(Wake, FromEachModeOnlyByItsSources) {
    const Case &c = GetParam();
    Board board(c.mode, c.sources, c.starterp0, c.starterp1);
    board.sim.drivePin(1e-3, 1, 0);
    double asleep = 0;
    for (double t = 20e-6; t < 5e-3 && board.word("wakes") == 0; t += 20e-6) {
        board.sim.run(t);
        asleep = board.spent(c.asleepIn);
    }
    EXPECT_TRUE(board.reg(PCON) & 0x100) << "SLEEPFLAG";
    if (c.irq == kNone) {
        EXPECT_EQ(board.word("wakes"), 0u);
        EXPECT_EQ(board.sim.chip().power().mode(), c.asleepIn);
        EXPECT_EQ(board.sim.exitReason().value_or(""), "asleep for ever");
        return;
    }
    EXPECT_EQ(board.word("wakes"), 1u);
    EXPECT_EQ(board.word("lastIrq"), uint32_t(c.irq));
    double wakeup = PowerModes::kWakeupSeconds[c.asleepIn];
    if (c.sources == kPint)
        EXPECT_NEAR(board.sim.seconds(), 1e-3 + wakeup, 40e-6);
    else
        EXPECT_NEAR(asleep, (c.sources == kMrt ? 0.5e-3 : 1e-3) + wakeup, 40e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Wake,
    ::testing::Values(Case{"sleep: MRT", kSleep, kMrt, 0, 0, 10, PowerModes::kSleep},
                      Case{"sleep: WKT on the IRC", kSleep, kWktIrc, 0, 0, 15, PowerModes::kSleep},
                      Case{"sleep: pin interrupt, no STARTERP needed", kSleep, kPint, 0, 0, 24,
                           PowerModes::kSleep},
                      Case{"deep-sleep: pin interrupt", kDeepSleep, kPint, kStartPint0, 0, 24,
                           PowerModes::kDeepSleep},
                      Case{"deep-sleep: pin interrupt not in STARTERP0", kDeepSleep, kPint, 0,
                           kStartWkt, kNone, PowerModes::kDeepSleep},
                      Case{"deep-sleep: MRT stands with the system clock", kDeepSleep, kMrt, 0xFF,
                           0xFFFF, kNone, PowerModes::kDeepSleep},
                      Case{"deep-sleep: WKT on the low-power oscillator", kDeepSleep, kWktLowPower,
                           0, kStartWkt, 15, PowerModes::kDeepSleep},
                      Case{"power-down: WKT on the IRC stops", kPowerDown, kWktIrc, 0, kStartWkt,
                           kNone, PowerModes::kPowerDown},
                      Case{"power-down: WKT on the low-power oscillator", kPowerDown, kWktLowPower,
                           0, kStartWkt, 15, PowerModes::kPowerDown},
                      Case{"power-down: WKT not in STARTERP1", kPowerDown, kWktLowPower, 0,
                           kStartWwdt, kNone, PowerModes::kPowerDown},
                      Case{"power-down: watchdog warning", kPowerDown, kWwdt, 0, kStartWwdt, 12,
                           PowerModes::kPowerDown},
                      Case{"power-down: pin interrupt", kPowerDown, kPint, kStartPint0, 0, 24,
                           PowerModes::kPowerDown}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// From the PIO0_1 edge to the first instruction of the pin interrupt's handler, at 24 MHz: the
// wake-up time of the mode (2.8 us, 3.0 us, 30 us), and in sleep also the two system clocks of
// the pin interrupts' synchroniser, which stands with the system clock in deep-sleep and
// power-down. The time up to the handler counts in the mode left, and the waveform's
// core.asleep falls with it. Fast-forward on and off.
TEST(WakeupTime, FromThePinToTheHandler) {
    const struct {
        const char *what;
        uint32_t mode;
        PowerModes::Mode asleepIn;
        uint64_t cycles;
    } cases[] = {
        {"sleep: 2 + 67", kSleep, PowerModes::kSleep, 69},
        {"deep-sleep", kDeepSleep, PowerModes::kDeepSleep, 72},
        {"power-down", kPowerDown, PowerModes::kPowerDown, 720},
    };
    for (int ff = 0; ff < 2; ++ff)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ff ? ", fast-forward" : ", stepping"));
            Board board(c.mode, kPint, kStartPint0, 0);
            Simulator &sim = board.sim;
            sim.setFastForward(ff == 1);
            uint64_t edge = 0;
            double spentAtEdge = 0;
            sim.chip().pins().onChange([&](const PinChange &p) {
                if (p.pin == 1 && !p.level) {
                    edge = sim.chip().scheduler().now();
                    spentAtEdge = board.spent(c.asleepIn);
                }
            });
            uint64_t awake = 0;
            sim.core().onNvicOrSleep([&](uint64_t cycle, uint32_t, bool asleep) {
                if (!asleep && edge != 0 && awake == 0)
                    awake = cycle;
            });
            sim.drivePin(1e-3, 1, 0);
            ASSERT_EQ(sim.run(5e-3, board.image.address("PININT0_IRQHandler")),
                      Simulator::Result::Break);
            EXPECT_EQ(awake, sim.core().cycles());
            ASSERT_EQ(sim.chip().timebase().hz(), 24000000u);
            EXPECT_EQ(sim.core().cycles() - edge, c.cycles);
            EXPECT_EQ(sim.chip().power().mode(), PowerModes::kActive);
            EXPECT_NEAR(board.spent(c.asleepIn) - spentAtEdge, c.cycles / 24e6, 1e-12);
        }
}

// Out of deep power-down the reset comes 240 us after the WAKEUP pin's fall, time that counts
// as deep power-down.
TEST(WakeupTime, FromDeepPowerDownToTheReset) {
    Board board(kDeepPowerDown, 0, 0xFF, 0xFFFF);
    Simulator &sim = board.sim;
    double edgeAt = 0, spentAtEdge = 0, resetAt = 0, spentAtReset = 0;
    sim.chip().pins().onChange([&](const PinChange &p) {
        if (p.pin == Lpc810::kWakeupPin && !p.level) {
            edgeAt = sim.chip().seconds();
            spentAtEdge = board.spent(PowerModes::kDeepPowerDown);
        }
    });
    sim.onReset([&] {
        resetAt = sim.chip().seconds();
        spentAtReset = board.spent(PowerModes::kDeepPowerDown);
    });
    sim.drivePin(2e-3, Lpc810::kWakeupPin, 0);
    sim.run(3e-3);
    ASSERT_NE(edgeAt, 0);
    EXPECT_NEAR(resetAt - edgeAt, 240e-6, 1e-12);
    EXPECT_NEAR(spentAtReset - spentAtEdge, 240e-6, 1e-12);
    EXPECT_EQ(board.word("dpdWake"), 1u);
}

// Nothing on the chip will wake the image (its pin interrupt waits for PIO0_1, no timer runs):
// what may still change from outside decides whether the run waits for it or stops at once, at
// the time the core went to sleep.
TEST(OutsideInput, KeepsTheRunGoingOnlyWhereItCouldWakeTheCore) {
    constexpr uint32_t kAll = 0x3F, kPio0 = 1, kPio1 = 2, kWakeup = 1u << 4, kReset = 1u << 5;
    const struct {
        const char *what;
        uint32_t mode, sources, starterp0, starterp1, pads;
        bool reset, waits;
    } rows[] = {
        {"sleep: the pin interrupt's pin", kSleep, kPint, 0, 0, kPio1, false, true},
        {"sleep: the I2C slave's SCL", kSleep, kI2c, 0, 0, kPio1, false, true},
        {"sleep: the I2C slave, another pin", kSleep, kI2c, 0, 0, kAll & ~(kPio0 | kPio1 | kReset),
         false, false},
        {"deep-sleep: the I2C slave's SDA, I2C in STARTERP1", kDeepSleep, kI2c, 0, 1u << 8, kPio0,
         false, true},
        {"deep-sleep: the I2C slave's SDA, not in STARTERP1", kDeepSleep, kI2c, 0, kStartWkt, kPio0,
         false, false},
        {"sleep: another pin", kSleep, kPint, 0, 0, kPio0, false, false},
        {"sleep: nothing armed, any pin but RESET", kSleep, 0, 0, 0, kAll & ~kReset, false, false},
        {"sleep: the RESET pin", kSleep, 0, 0, 0, kReset, false, true},
        {"sleep: a reset from outside", kSleep, 0, 0, 0, 0, true, true},
        {"deep-sleep: the pin interrupt in STARTERP0", kDeepSleep, kPint, kStartPint0, 0, kPio1,
         false, true},
        {"deep-sleep: the pin interrupt not in STARTERP0", kDeepSleep, kPint, 0, kStartWkt, kPio1,
         false, false},
        {"power-down: the pin interrupt in STARTERP0", kPowerDown, kPint, kStartPint0, 0, kPio1,
         false, true},
        {"deep power-down: the WAKEUP pin", kDeepPowerDown, 0, 0, 0, kWakeup, false, true},
        {"deep power-down: a pin interrupt cannot end it", kDeepPowerDown, kPint, 0xFF, 0, kPio1,
         false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Board board(r.mode, r.sources, r.starterp0, r.starterp1);
        board.sim.expectInput({.pads = r.pads, .terminals = {}, .reset = r.reset});
        Simulator::Result result = board.sim.run(10e-3);
        if (r.waits) {
            EXPECT_EQ(result, Simulator::Result::Reached);
            continue;
        }
        ASSERT_EQ(result, Simulator::Result::Stopped);
        EXPECT_EQ(board.sim.exitReason().value_or(""), "asleep for ever");
        EXPECT_EQ(board.sim.seconds(), board.spent(PowerModes::kActive))
            << "stopped as it went to sleep";
    }
}

// Deep power-down ends in a reset, its wake-up time after the request: the firmware finds the
// DPD flag, GPREG0-3 are kept, SYSRSTSTAT reads as after power-on. Woken by the WAKEUP pin, or
// by the WKT on the low-power oscillator, but not by a pin interrupt or the WKT on the IRC.
TEST(DeepPowerDown, WakeSourcesAndWhatOutlastsIt) {
    const struct {
        const char *what;
        uint32_t sources;
        double wakeupLowAt; // 0: the WAKEUP pin stays high
        bool wakes;
    } rows[] = {
        {"WKT on the low-power oscillator", kWktLowPower, 0, true},
        {"WAKEUP pin", 0, 2e-3, true},
        {"WKT on the IRC", kWktIrc, 0, false},
        {"pin interrupt", kPint, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Board board(kDeepPowerDown, r.sources, 0xFF, 0xFFFF);
        // A pulse: PIO0_1 still low at the wake-up's reset would enter the ISP loader.
        board.sim.drivePin(1e-3, 1, 0);
        board.sim.drivePin(1.1e-3, 1, -1);
        if (r.wakeupLowAt != 0)
            board.sim.drivePin(r.wakeupLowAt, 4, 0);
        const PowerModes &power = board.sim.chip().power();
        bool entered = false;
        double t = 0;
        while (t < 5e-3 && !(entered && power.mode() != PowerModes::kDeepPowerDown)) {
            board.sim.run(t += 20e-6);
            entered = entered || power.mode() == PowerModes::kDeepPowerDown;
        }
        double wokeAt = board.sim.seconds();
        double asleep = board.spent(PowerModes::kDeepPowerDown);
        board.sim.run(5e-3);
        EXPECT_EQ(board.word("dpdWake"), uint32_t(r.wakes));
        EXPECT_EQ(board.reg(GPREG0 + 12), r.sources) << "GPREG3 kept";
        if (r.wakes) {
            EXPECT_EQ(board.reg(SYSRSTSTAT), 1u);
            EXPECT_EQ(board.reg(PCON) & 0x800, 0u) << "the firmware cleared DPDFLAG";
            double wakeup = PowerModes::kWakeupSeconds[PowerModes::kDeepPowerDown];
            if (r.wakeupLowAt != 0)
                EXPECT_NEAR(wokeAt, r.wakeupLowAt + wakeup, 40e-6);
            else
                EXPECT_NEAR(asleep, 1e-3 + wakeup, 40e-6);
        } else {
            EXPECT_EQ(board.sim.chip().power().mode(), PowerModes::kDeepPowerDown);
        }
    }
}

// Skipping waiting loops whole (here the wait for UART0 to drain before each power-down) and
// sleeping through to the next event give the same run as stepping through every iteration:
// the low-power example for 2 s, with its reports, blinks and time per mode.
TEST(LowPower, FastForwardMatchesStepping) {
    struct Run {
        uint64_t cycles, instructions;
        std::vector<double> blinks;
        std::array<double, PowerModes::kModes> spent;
        std::string serial;
    } runs[2];
    for (int ff = 0; ff < 2; ++ff) {
        Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/low-power-blink.elf");
        Simulator sim(image);
        Run &r = runs[ff];
        sim.setFastForward(ff == 1);
        sim.chip().pins().onChange([&](const PinChange &c) {
            if (c.pin == 2)
                r.blinks.push_back(c.seconds);
        });
        sim.attachTerminal(115200, FrameFormat{},
                           Terminal::Hooks{[&](uint8_t b, double) { r.serial += char(b); },
                                           [](Terminal::Error, double) {}});
        ASSERT_EQ(sim.run(5.2), Simulator::Result::Reached);
        r.cycles = sim.core().cycles();
        r.instructions = sim.core().instructions();
        for (int m = 0; m < PowerModes::kModes; ++m)
            r.spent[m] = sim.chip().power().spent(PowerModes::Mode(m), sim.seconds());
    }
    EXPECT_EQ(runs[0].cycles, runs[1].cycles);
    EXPECT_EQ(runs[0].instructions, runs[1].instructions);
    EXPECT_EQ(runs[0].blinks, runs[1].blinks);
    EXPECT_EQ(runs[0].spent, runs[1].spent);
    EXPECT_EQ(runs[1].serial, "sleeping in power-down\nwoke 10 times\n");
    EXPECT_EQ(runs[1].serial, runs[0].serial);
    ASSERT_EQ(runs[1].blinks.size(), 11u); // set low as an output, then a change per wake-up
    EXPECT_NEAR(runs[1].blinks[2] - runs[1].blinks[1], 0.5, 1e-3);
    EXPECT_GT(runs[1].spent[PowerModes::kPowerDown], 5.1);
}

// A master on the pins from outside sends a start and address 0x50 + W at 100 kHz: the
// sleeping chip's slave matches at the eighth bit's falling edge and its interrupt wakes the
// core then, from sleep and, with I2C in STARTERP1, from deep-sleep, after the mode's wake-up
// time.
TEST(I2cSlave, AddressedItWakesTheChip) {
    const struct {
        uint32_t mode;
        PowerModes::Mode asleepIn;
    } cases[] = {{kSleep, PowerModes::kSleep}, {kDeepSleep, PowerModes::kDeepSleep}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Board board(c.mode, kI2c, 0, 1u << 8);
        constexpr unsigned kSda = 0, kScl = 1;
        double t = 1e-3;
        board.sim.drivePin(t, kSda, 0); // the start
        for (unsigned bit = 0; bit < 8; ++bit) {
            board.sim.drivePin(t += 5e-6, kScl, 0);
            board.sim.drivePin(t + 1e-6, kSda, (0xA0 >> (7 - bit)) & 1 ? -1 : 0);
            board.sim.drivePin(t += 5e-6, kScl, -1);
        }
        double matched = t += 5e-6;
        board.sim.drivePin(matched, kScl, 0);
        board.sim.drivePin(t + 1e-6, kSda, -1);
        for (double at = 20e-6; at < 3e-3 && board.word("wakes") == 0; at += 2e-6)
            board.sim.run(at);
        EXPECT_EQ(board.word("wakes"), 1u);
        EXPECT_EQ(board.word("lastIrq"), 8u);
        EXPECT_NEAR(board.sim.seconds(), matched + PowerModes::kWakeupSeconds[c.asleepIn], 10e-6);
    }
}

} // namespace
} // namespace lpc810sim
