// The example applications that receive, run on the simulated board with the serial terminal
// sending to them.
#include "simulator.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

std::string example(const char *name) {
    return std::string(LPC810_EXAMPLES_DIR) + "/" + name + ".elf";
}

struct Board {
    Image image;
    Simulator sim;
    Lpc810::TerminalPort &terminal;
    std::string serial;
    std::vector<double> byteTimes;
    int errors = 0;
    std::vector<uint64_t> rxReads; // the cycles of RXDATA reads
    unsigned statReads = 0;

    explicit Board(const char *name, bool fastForward = true)
        : image(loadImage(example(name))), sim(image),
          terminal(
              sim.attachTerminal(115200, FrameFormat{},
                                 Terminal::Hooks{[this](uint8_t b, double s) {
                                                     serial += char(b);
                                                     byteTimes.push_back(s);
                                                 },
                                                 [this](Terminal::Error, double) { ++errors; }})) {
        sim.setFastForward(fastForward);
        sim.chip().onMmio([this](const MmioAccess &a) {
            if (!a.write && a.address == 0x40064014)
                rxReads.push_back(a.cycle);
            statReads += !a.write && a.address == 0x40064008;
        });
    }
    void send(const std::string &text, double seconds) {
        for (char c : text)
            terminal.send(uint8_t(c), seconds);
    }
    void runUntil(double seconds) {
        ASSERT_EQ(sim.run(seconds), Simulator::Result::Reached) << *sim.exitReason();
    }
};

TEST(Echo, SendsBackTheLinesItReceives) {
    Board board("echo");
    board.send("abc\n", 0.1);
    board.send("second line\r", 0.2);
    board.runUntil(0.3);
    EXPECT_EQ(board.serial, "abc\nsecond line\r");
    EXPECT_EQ(board.errors, 0);
}

// Fast-forward skips the iterations of a polled receive wait, and the byte still ends it at the
// cycle where stepping every iteration does.
TEST(PolledEcho, FastForwardEndsTheReceiveWaitAtTheSteppedCycle) {
    Board fast("test-polled-echo", true), stepped("test-polled-echo", false);
    for (Board *b : {&fast, &stepped}) {
        b->send("fast-forward\n", 0.05);
        b->runUntil(0.06);
    }
    ASSERT_EQ(fast.rxReads.size(), 13u);
    EXPECT_LT(fast.statReads * 10, stepped.statReads) << "the waits were skipped";
    EXPECT_EQ(fast.rxReads, stepped.rxReads);
    EXPECT_EQ(fast.serial, "fast-forward\n");
    EXPECT_EQ(fast.byteTimes, stepped.byteTimes);
    EXPECT_EQ(fast.sim.core().instructions(), stepped.sim.core().instructions());
}

// A long burst back to back at the full rate: the receive interrupt takes every byte before the
// next completes, and the main loop's echo keeps pace.
TEST(EchoIrq, LongBurstComesBackWhole) {
    Board board("echo-irq");
    std::string burst;
    for (int i = 0; i < 2000; ++i)
        burst += char(' ' + i % 95);
    board.send(burst, 0.01);
    board.runUntil(0.01 + 2001 * 10 / 115200.0 + 0.001);
    EXPECT_EQ(board.serial, burst);
    EXPECT_EQ(board.errors, 0);
    EXPECT_GT(board.sim.core().handlerCycles(), 0u);
}

} // namespace
} // namespace lpc810sim
