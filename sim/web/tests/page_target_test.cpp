// A debugger on the page's board: the page's loop runs on a thread of its own here, as the web
// server's does, while the test is the debugger.
#include "page_target.h"

#include "symbols.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace lpc810web {
namespace {

using gdb::Stop;
using Point = gdb::Target::Point;

double hostSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the page is told, read under the board's lock as the page's loop runs it.
const char *state(Board &board) {
    std::string update = board.update();
    for (const char *s : {"running", "paused", "halted", "stopped"})
        if (update.find(std::string("\"state\":\"") + s + "\"") != std::string::npos)
            return s;
    return "none";
}

double seconds(Board &board) {
    std::string update = board.update();
    return std::stod(update.substr(update.find("\"seconds\":") + 10));
}

// Waits until the page's loop has run the board past `seconds`.
void runPast(Board &board, double s) {
    while (seconds(board) <= s)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The blink example (gpioSetValue every 100 ms) on the board, the page's loop ticking every
// 2 ms until the end.
class PageTargetTest : public ::testing::Test {
  protected:
    PageTargetTest() {
        loop = std::thread([this] {
            while (!done) {
                board.advance(hostSeconds());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        runPast(board, 0.01); // the page runs it
    }
    ~PageTargetTest() override {
        done = true;
        loop.join();
    }
    std::string command(const char *text) {
        return board.apply(*parseCommand(text), hostSeconds());
    }

    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/blink.elf");
    lpc810sim::Simulator sim{image};
    Board board{sim, "blink.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {}};
    uint32_t setValue = *lpc810sim::parseCodeAddress(image, "gpioSetValue");
    std::atomic<bool> done = false;
    std::thread loop;
};

// The first call of a debugger halts the running board: the page shows it halted, time stands
// still, and the page's Run, Step and Reset are refused; Pause, a speed and the terminal are not.
TEST_F(PageTargetTest, TheDebuggerHoldsTheBoard) {
    PageTarget target(board);
    target.readRegister(15);
    EXPECT_STREQ(state(board), "halted");
    double held = seconds(board);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(seconds(board), held);
    for (const char *refused : {"run", "step", "reset"})
        EXPECT_NE(command(refused), "") << refused;
    for (const char *taken : {"pause", "speed 2", "send x"})
        EXPECT_EQ(command(taken), "") << taken;
    EXPECT_STREQ(state(board), "halted");
    EXPECT_EQ(seconds(board), held);
}

// A continue runs the board at the page's speed, never ahead of the wall clock, to the next
// breakpoint; stepping off it, the next continue reaches it again one blink later.
TEST_F(PageTargetTest, ContinueRunsAtThePagesSpeedToABreakpoint) {
    PageTarget target(board);
    ASSERT_TRUE(target.insertPoint(Point::Software, setValue, 2));
    for (int hit = 0; hit < 2; ++hit) {
        double wall = hostSeconds(), simulated = seconds(board);
        Stop stop = target.resume([] { return false; });
        EXPECT_EQ(stop.kind, Stop::Kind::Breakpoint) << hit;
        EXPECT_EQ(target.readRegister(15), setValue) << hit;
        EXPECT_STREQ(state(board), "halted");
        // Never ahead of the wall clock, with a slice of 5 ms to spare.
        EXPECT_LE(seconds(board) - simulated, hostSeconds() - wall + 5e-3) << hit;
        EXPECT_GT(seconds(board), simulated) << hit;
    }
}

// The page's Pause and Step halt a continued board as GDB's Ctrl-C does, and so does the
// debugger's own interrupt; the page shows it halted again.
TEST_F(PageTargetTest, ThePagesPauseAndTheDebuggersInterruptHaltIt) {
    PageTarget target(board);
    for (const char *halt : {"pause", "step", ""}) {
        SCOPED_TRACE(*halt ? halt : "interrupt");
        // Held first, so that "running" below is the debugger's continue, not the page's run.
        target.readRegister(15);
        ASSERT_STREQ(state(board), "halted");
        std::atomic<bool> interrupt = false;
        auto stop = std::async(std::launch::async,
                               [&] { return target.resume([&] { return interrupt.load(); }); });
        while (std::string_view(state(board)) != "running")
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        runPast(board, seconds(board));
        if (*halt)
            EXPECT_EQ(command(halt), "");
        else
            interrupt = true;
        Stop s = stop.get();
        EXPECT_EQ(s.kind, Stop::Kind::Halted);
        EXPECT_EQ(s.signal, 2u);
        EXPECT_STREQ(state(board), "halted");
    }
}

// When the debugger goes its breakpoints go with it and the board runs on; a new debugger holds
// it again.
TEST_F(PageTargetTest, TheBoardRunsOnWhenTheDebuggerGoes) {
    {
        PageTarget target(board);
        ASSERT_TRUE(target.insertPoint(Point::Software, setValue, 2));
        EXPECT_EQ(target.resume([] { return false; }).kind, Stop::Kind::Breakpoint);
    }
    EXPECT_STREQ(state(board), "running");
    runPast(board, seconds(board) + 0.15); // past the next gpioSetValue
    EXPECT_EQ(command("pause"), "");
    EXPECT_FALSE(sim.core().breakpointAt(setValue));
    EXPECT_STREQ(state(board), "paused");
    PageTarget next(board);
    next.readRegister(15);
    EXPECT_STREQ(state(board), "halted");
}

} // namespace
} // namespace lpc810web
