// Each firmware image, flashed and run on the simulated board, judged by what the board shows:
// pins, the serial line, register accesses and memory.
#include "simulator.h"

#include "variants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

using support::StartUp;
using support::Variant;

constexpr unsigned kLed = 2;
constexpr uint32_t SYSCON = 0x40048000;

// The board with a logic analyser on every pin and a serial terminal on PIO0_4.
struct Board {
    Image image;
    std::unique_ptr<Simulator> sim;
    std::vector<PinChange> changes;
    std::string serial;
    std::vector<double> byteTimes;
    int framingErrors = 0;

    explicit Board(const Variant &v)
        : image(loadImage(support::imagePath(v.name))), sim(std::make_unique<Simulator>(image)) {
        sim->chip().pins().onChange([this](const PinChange &c) { changes.push_back(c); });
        sim->attachTerminal(115200, FrameFormat{},
                            Terminal::Hooks{[this](uint8_t b, double s) {
                                                serial += char(b);
                                                byteTimes.push_back(s);
                                            },
                                            [this](Terminal::Error, double) { ++framingErrors; }});
    }
    void runFor(double seconds) {
        ASSERT_EQ(sim->run(sim->seconds() + seconds), Simulator::Result::Reached)
            << *sim->exitReason();
    }
    std::vector<PinChange> edges(unsigned pin) const {
        std::vector<PinChange> out;
        for (const PinChange &c : changes)
            if (c.pin == pin)
                out.push_back(c);
        return out;
    }
    uint32_t word(const char *symbol) { return sim->chip().sramWord(image.address(symbol)); }
};

using Firmware = support::VariantTest;

// After a warm reset with garbage in SRAM the start-up hands a clean data and bss state to
// SystemInit (when RAM is initialised first) and to main.
TEST_P(Firmware, WarmResetInitialisesRamBeforeMainAndSystemInit) {
    const Variant &v = variant();
    Board board(v);
    board.runFor(0.3);
    auto &sram = board.sim->chip().sram();
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(0x5A ^ (i * 37));
    board.sim->reset();
    if (v.startUp == StartUp::RamThenClock) {
        ASSERT_EQ(board.sim->run(1, board.image.address("SystemInit")), Simulator::Result::Break);
        EXPECT_EQ(board.word("SystemCoreClock"), 24000000u);
        EXPECT_EQ(board.word("mrt_counter"), 0u);
    }
    ASSERT_EQ(board.sim->run(1, board.image.address("main")), Simulator::Result::Break);
    EXPECT_EQ(board.word("SystemCoreClock"), 24000000u);
    EXPECT_EQ(board.word("mrt_counter"), 0u);
}

// Everything the start-up does to the peripherals before main, in this order: the clocks of SWM
// and IOCON on, the PLL fed from the IRC, its divisors, its power, the wait for its lock, and
// only then the main clock switched to it, the AHB divider last. The repeated reads of each
// busy-wait are counted once.
TEST_P(Firmware, ClockSetupSwitchesToThePllOnlyOnceItLocks) {
    const Variant &v = variant();
    Board board(v);
    std::vector<MmioAccess> accesses;
    board.sim->chip().onMmio([&](const MmioAccess &a) {
        if (!accesses.empty() && !a.write && !accesses.back().write &&
            accesses.back().address == a.address)
            accesses.back() = a; // the same poll again
        else
            accesses.push_back(a);
    });
    ASSERT_EQ(board.sim->run(1, board.image.address("main")), Simulator::Result::Break);
    if (!v.clockSetup()) {
        EXPECT_TRUE(accesses.empty());
        return;
    }
    const struct {
        bool write;
        uint32_t offset;
        int64_t value; // -1: checked below
    } expected[] = {
        {false, 0x080, -1}, {true, 0x080, -1},   {true, 0x040, 0},   {true, 0x044, 1},
        {false, 0x044, 1},  {true, 0x008, 0x41}, {false, 0x238, -1}, {true, 0x238, -1},
        {false, 0x00C, 1},  {true, 0x070, 3},    {true, 0x074, 1},   {false, 0x074, 1},
        {true, 0x078, 1},
    };
    ASSERT_EQ(accesses.size(), std::size(expected));
    for (size_t i = 0; i < accesses.size(); ++i) {
        SCOPED_TRACE("access " + std::to_string(i));
        EXPECT_EQ(accesses[i].write, expected[i].write);
        EXPECT_EQ(accesses[i].address, SYSCON + expected[i].offset);
        if (expected[i].value >= 0) {
            EXPECT_EQ(accesses[i].value, uint32_t(expected[i].value));
        }
    }
    EXPECT_EQ(accesses[1].value, accesses[0].value | 0x40080) << "clocks of SWM and IOCON on";
    EXPECT_EQ(accesses[7].value, accesses[6].value & ~0x80u) << "PLL powered up";
}

// The baud rate as a logic analyser measures it on TXD: over the first greeting, whose bytes
// follow each other without a gap.
TEST_P(Firmware, BaudRateOnTheTxdWaveform) {
    Board board(variant());
    board.runFor(1.1);
    std::vector<PinChange> txd = board.edges(Simulator::kTerminalPin);
    ASSERT_GT(txd.size(), 20u);
    double shortest = 1;
    for (size_t i = 1; i < txd.size(); ++i)
        shortest = std::min(shortest, txd[i].seconds - txd[i - 1].seconds);
    double span = txd.back().seconds - txd.front().seconds;
    double bits = std::round(span / shortest);
    EXPECT_NEAR(bits / span, variant().baud, 0.1);
    EXPECT_EQ(bits, 15 * 10 - 1) << "start of the first byte to the stop bit of the last";
}

TEST_P(Firmware, Pio02SquareWave) {
    Board board(variant());
    board.runFor(4.2);
    std::vector<PinChange> led = board.edges(kLed);
    // The direction is set while the output latch is 0: a short low pulse before the loop.
    ASSERT_GE(led.size(), 9u);
    ASSERT_FALSE(led[0].level);
    EXPECT_LT(led[1].seconds - led[0].seconds, 1e-6);
    for (size_t i = 1; i + 2 < led.size(); i += 2) {
        SCOPED_TRACE("period " + std::to_string(i / 2));
        ASSERT_TRUE(led[i].level);
        double high = led[i + 1].seconds - led[i].seconds;
        double low = led[i + 2].seconds - led[i + 1].seconds;
        EXPECT_GT(high, 0.499);
        EXPECT_LE(high, 0.500 + 5e-6) << "at most 500 ms plus the tick handler's latency";
        EXPECT_NEAR(low, 0.501, 0.0005);
        EXPECT_NEAR(high + low, 1.001, 0.0005);
    }
}

// One greeting per period, sent as the low phase ends, and nothing else on the line.
TEST_P(Firmware, OneGreetingPerPeriod) {
    Board board(variant());
    board.runFor(5.1);
    std::string expected;
    std::vector<PinChange> led = board.edges(kLed);
    size_t falls = 0;
    for (size_t i = 1; i < led.size(); ++i)
        falls += !led[i].level;
    for (size_t i = 0; i < falls; ++i)
        expected += "Hello, LPC810!\n";
    EXPECT_EQ(board.serial, expected);
    EXPECT_EQ(board.serial.find('\r'), std::string::npos);
    EXPECT_EQ(board.framingErrors, 0);
    // Each greeting starts after a falling edge of PIO0_2 and ends before the next one.
    for (size_t g = 0; g < falls && 15 * g + 14 < board.byteTimes.size(); ++g) {
        double fall = led[2 + 2 * g].seconds;
        EXPECT_GT(board.byteTimes[15 * g], fall + 0.4999);
        EXPECT_LT(board.byteTimes[15 * g + 14], fall + 0.5030);
    }
}

// After configurePins the debug pins are plain GPIO: PIO0_3 is an input that reads what the
// outside drives, PIO0_2 the output; RESET stays on PIO0_5.
TEST_P(Firmware, SwdPinsGivenToGpio) {
    Board board(variant());
    board.runFor(0.1);
    Lpc810 &chip = board.sim->chip();
    EXPECT_EQ(chip.swm().function(2), PinFunction::Gpio);
    EXPECT_EQ(chip.swm().function(3), PinFunction::Gpio);
    EXPECT_EQ(chip.swm().function(4), PinFunction::U0Txd);
    EXPECT_EQ(chip.swm().function(0), PinFunction::U0Rxd);
    EXPECT_EQ(chip.swm().function(5), PinFunction::Reset);
    board.sim->drivePin(0.2, 3, 0);
    board.runFor(0.15);
    uint32_t pin0 = 0;
    ASSERT_TRUE(chip.read(0xA0002100, 4, pin0));
    EXPECT_EQ(pin0 & 0x8, 0u);
}

// PIO0_5 keeps its RESET function: pulled low from outside it holds the chip in reset, and
// on release the firmware starts again from the beginning.
TEST_P(Firmware, ResetPinRestartsTheFirmware) {
    Board board(variant());
    board.sim->drivePin(1.6, 5, 0); // in the low phase after the first greeting
    board.sim->drivePin(1.7, 5, 1);
    board.runFor(2.8);
    EXPECT_EQ(board.serial, "Hello, LPC810!\nHello, LPC810!\n");
    ASSERT_EQ(board.byteTimes.size(), 30u);
    EXPECT_NEAR(board.byteTimes[15] - 1.7, board.byteTimes[0], 0.001)
        << "the second greeting comes as long after the release as the first after power-up";
    std::vector<PinChange> led = board.edges(kLed);
    auto held =
        std::find_if(led.begin(), led.end(), [](const PinChange &c) { return c.seconds >= 1.6; });
    ASSERT_NE(held, led.end());
    EXPECT_NEAR(held->seconds, 1.6, 1e-6) << "in reset the pin is an input with its pull-up";
    EXPECT_TRUE(held->level);
    ASSERT_NE(held + 1, led.end());
    EXPECT_GT((held + 1)->seconds, 1.7);

    board.sim->drivePin(3.0, 5, 0); // and never released, unless someone outside lets it go
    board.sim->expectInput({.pads = 1u << Lpc810::kResetPin, .terminals = {}, .reset = false});
    EXPECT_EQ(board.sim->run(3.5), Simulator::Result::Reached);
    EXPECT_TRUE(board.sim->chip().resetPinAsserted());
    board.sim->expectInput({});
    EXPECT_EQ(board.sim->run(Simulator::kForever), Simulator::Result::Stopped);
    EXPECT_EQ(*board.sim->exitReason(), "held in reset");
}

// The stack stays within its reservation, and nothing is written beyond what the variant's
// layout uses.
TEST_P(Firmware, StackAndSramUse) {
    const Variant &v = variant();
    Board board(v);
    auto &sram = board.sim->chip().sram();
    sram.fill(0xC3);
    board.sim->reset();
    board.runFor(2.2);
    uint32_t top;
    std::memcpy(&top, board.sim->chip().flash().data(), 4);
    uint32_t lowest = board.sim->core().lowestSp();
    EXPECT_GE(lowest, v.stackLow);
    EXPECT_LE(lowest, top);
    EXPECT_EQ(board.sim->peakStackBytes(), top - lowest);
    EXPECT_GT(board.sim->peakStackBytes(), 0u);
    EXPECT_EQ(top, v.stackTop);
    for (uint32_t a = top - 0x10000000; a < 0x400; ++a)
        ASSERT_EQ(sram[a], 0xC3) << "SRAM written at 0x" << std::hex << 0x10000000 + a;
}

// Fast-forwarding waiting loops changes nothing that can be observed.
TEST_P(Firmware, FastForwardIsExact) {
    Board fast(variant()), stepped(variant());
    stepped.sim->setFastForward(false);
    fast.runFor(2.2);
    stepped.runFor(2.2);
    EXPECT_EQ(fast.sim->core().cycles(), stepped.sim->core().cycles());
    EXPECT_EQ(fast.sim->core().instructions(), stepped.sim->core().instructions());
    EXPECT_EQ(fast.sim->core().handlerCycles(), stepped.sim->core().handlerCycles());
    EXPECT_EQ(fast.serial, stepped.serial);
    ASSERT_EQ(fast.changes.size(), stepped.changes.size());
    for (size_t i = 0; i < fast.changes.size(); ++i) {
        EXPECT_EQ(fast.changes[i].pin, stepped.changes[i].pin) << i;
        EXPECT_EQ(fast.changes[i].seconds, stepped.changes[i].seconds) << i;
        EXPECT_EQ(fast.changes[i].level, stepped.changes[i].level) << i;
    }
}

// A fault and an interrupt without a handler end the run in the default loops, a fault in the
// HardFault handler in lockup; each named after its handler.
TEST_P(Firmware, DefaultHandlerLoopsEndTheRun) {
    const Variant &v = variant();
    Board fault(v);
    fault.runFor(0.1);
    fault.sim->core().setReg(15, 0x20000000); // a branch into nothing: the fetch faults
    EXPECT_EQ(fault.sim->run(1), Simulator::Result::Stopped);
    EXPECT_EQ(*fault.sim->exitReason(), std::string("loop in ") + v.hardFaultLoop());

    Board lockup(v);
    lockup.runFor(0.1);
    lockup.sim->core().setReg(15, 0x20000000);
    uint32_t handler = lockup.image.address(v.hardFaultLoop());
    ASSERT_EQ(lockup.sim->run(1, handler), Simulator::Result::Break);
    lockup.sim->core().setReg(15, 0x20000000); // a fault inside the HardFault handler
    EXPECT_EQ(lockup.sim->run(1), Simulator::Result::Stopped);
    EXPECT_EQ(*lockup.sim->exitReason(), std::string("lockup in ") + v.hardFaultLoop());

    Board irq(v);
    irq.runFor(0.1);
    uint32_t intenset = 0x4006400C, txrdy = 1u << 2;
    ASSERT_TRUE(irq.sim->chip().write(intenset, 4, txrdy)); // UART0 is enabled in the NVIC
    EXPECT_EQ(irq.sim->run(1), Simulator::Result::Stopped);
    EXPECT_EQ(*irq.sim->exitReason(), "loop in IntDefaultHandler");
}

// A loop on the spot in thread mode (as behind a returning main) does not end the run: the tick
// goes on, and a handler that loops afterwards is still caught.
TEST_P(Firmware, ThreadModeLoopKeepsInterruptsRunning) {
    Board board(variant());
    board.runFor(0.1);
    ASSERT_FALSE(board.sim->core().handlerMode());
    board.sim->core().setReg(15, board.image.address("IntDefaultHandler")); // a branch to itself
    uint32_t ticks = board.word("mrt_counter");
    board.runFor(0.05);
    EXPECT_EQ(board.word("mrt_counter") - ticks, 50u);
    ASSERT_TRUE(board.sim->chip().write(0x4006400C, 4, 1u << 2)); // UART0 TXRDY interrupt
    EXPECT_EQ(board.sim->run(1), Simulator::Result::Stopped);
    EXPECT_EQ(*board.sim->exitReason(), "loop in IntDefaultHandler");
}

INSTANTIATE_TEST_SUITE_P(Images, Firmware, ::testing::ValuesIn(support::builtVariants()),
                         support::instanceName);

} // namespace
} // namespace lpc810sim
