// The simulated board behind the protocol: small programs in flash, driven by the packets GDB
// sends, interpreted and translated.
#include "board_fixture.h"

#include <gtest/gtest.h>

namespace gdb {
namespace {

class BoardTargetTest : public testing::TestWithParam<bool> {};

// The counting loop: adds r0, #1 at kCode, b back to it.
const std::vector<Instruction> kLoop = {adds(r0, 1), b(-2)};
// str r0, [r1] at kCode, ldr r2, [r1] after it, adds r0, #1 and b back, round and round.
const std::vector<Instruction> kStoreLoad = {str(r0, r1), ldr(r2, r1), adds(r0, 1), b(-6)};

TEST_P(BoardTargetTest, ResumingFromABreakpointStepsOffIt) {
    for (std::string_view insert : {"Z0,40,2", "Z1,40,2"}) { // software, hardware at kCode
        Board board(kLoop, GetParam());
        ASSERT_EQ(board.reply(insert), "OK");
        // Reset left PC at the breakpoint: each continue goes once round the loop.
        for (uint32_t round = 1; round <= 2; ++round) {
            std::string stop = board.reply("c");
            EXPECT_TRUE(stop.starts_with("T05")) << stop;
            EXPECT_NE(stop.find(stopRegister(15, kCode)), std::string::npos) << stop;
            EXPECT_EQ(board.reg(0), round) << insert;
        }
        board.reply("s");
        EXPECT_EQ(board.reg(15), kCode + 2) << "a step from a breakpoint executes its instruction";
        EXPECT_EQ(board.reg(0), 3u);
    }
}

// With the breakpoint at the loop's head removed, only the one at its branch stops the run.
TEST_P(BoardTargetTest, RemovedPointsNoLongerStop) {
    Board board(kStoreLoad, GetParam());
    board.reply("P1=" + hexWord(kRamWord));
    for (const char *point : {"Z0,40,2", "z0,40,2", "Z4,10000100,4", "z4,10000100,4", "Z0,46,2"})
        ASSERT_EQ(board.reply(point), "OK") << point;
    for (uint32_t round = 1; round <= 2; ++round) {
        std::string stop = board.reply("c");
        EXPECT_NE(stop.find(stopRegister(15, kCode + 6)), std::string::npos) << stop;
        EXPECT_EQ(board.reg(0), round);
    }
}

// The step off the breakpoint makes the access the watchpoint waits for: that is the stop.
TEST_P(BoardTargetTest, StepOffABreakpointCanBeTheStop) {
    Board board(kStoreLoad, GetParam());
    board.reply("P1=" + hexWord(kRamWord));
    ASSERT_EQ(board.reply("Z0,40,2"), "OK");
    ASSERT_EQ(board.reply("Z2,10000100,4"), "OK");
    std::string stop = board.reply("c");
    EXPECT_TRUE(stop.starts_with("T05watch:10000100;")) << stop;
    EXPECT_NE(stop.find(stopRegister(15, kCode)), std::string::npos) << stop;
    EXPECT_EQ(board.reg(0), 0u);
}

struct WatchCase {
    const char *name;
    char type; // of the Z packet
    const char *reason;
    uint32_t pc; // of the instruction that makes the access, where the target stops
};

void PrintTo(const WatchCase &c, std::ostream *os) {
    *os << c.name;
}

class WatchKinds : public testing::TestWithParam<std::tuple<WatchCase, bool>> {};

TEST_P(WatchKinds, StopNamesTheKindAndTheAddress) {
    const auto &[c, translated] = GetParam();
    Board board(kStoreLoad, translated);
    ASSERT_EQ(board.reply("P1=" + hexWord(kRamWord)), "OK");
    char z[32];
    std::snprintf(z, sizeof z, "Z%c,%x,4", c.type, kRamWord);
    ASSERT_EQ(board.reply(z), "OK");
    std::string stop = board.reply("c");
    char reason[48];
    std::snprintf(reason, sizeof reason, "T05%s:%x;", c.reason, kRamWord);
    EXPECT_TRUE(stop.starts_with(reason)) << stop;
    EXPECT_NE(stop.find(stopRegister(15, c.pc)), std::string::npos) << stop;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WatchKinds,
    testing::Combine(testing::Values(WatchCase{"Write", '2', "watch", kCode},
                                     WatchCase{"Read", '3', "rwatch", kCode + 2},
                                     WatchCase{"Access", '4', "awatch", kCode}),
                     testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Translated" : "Interpreted");
    });

// ldr r2, [r1] at kCode with r1 where nothing answers, from either stack: the message names the
// PC of the frame the core stacked, which is on the process stack when Thread mode uses it.
TEST_P(BoardTargetTest, HardFaultMessageNamesTheFaultingInstruction) {
    for (bool processStack : {false, true}) {
        Board board({nop(), ldr(r2, r1), b(-4)}, GetParam());
        board.reply("P1=" + hexWord(kNothing));
        if (processStack) {
            board.reply("P12=" + hexWord(0x10000300)); // PSP
            board.reply("P14=" + hexWord(2));          // CONTROL.SPSEL
        }
        auto replies = board.send("c");
        ASSERT_EQ(replies.size(), 2u) << processStack;
        EXPECT_EQ(*fromHex(replies[0].substr(1)),
                  "HardFault taken; the faulting instruction is at 0x00000042\n")
            << processStack;
        EXPECT_TRUE(replies[1].starts_with("T0b")) << replies[1];
    }
}

// The System Control Space takes word accesses only, as the core's bus does; elsewhere a range
// that is not whole words is read and written as it lies.
TEST_P(BoardTargetTest, OneWordIsOneWordAccess) {
    Board board(kLoop, GetParam());
    EXPECT_EQ(board.reply("me000ed00,4"), hexWord(0x410CC601)); // CPUID
    EXPECT_EQ(board.reply("Me000e014,4:" + hexWord(0x123456)), "OK");
    EXPECT_EQ(board.reply("me000e014,4"), hexWord(0x123456)); // SYST_RVR
    EXPECT_EQ(board.reply("M10000101,7:01020304050607"), "OK");
    EXPECT_EQ(board.reply("m10000100,9"), "000102030405060700");
    EXPECT_EQ(board.reply("m10000103,2"), "0304");
}

// The registers by their numbers in the target description.
TEST_P(BoardTargetTest, RegistersByNumber) {
    Board board(kLoop, GetParam());
    const struct {
        unsigned n;
        uint32_t written, read;
    } cases[] = {
        {0, 0x11111111, 0x11111111},
        {12, 0x22222222, 0x22222222},
        {14, 0xfffffff9, 0xfffffff9},
        {16, 0xf1000000, 0xf1000000}, // N Z C V, T
        {17, 0x10000200, 0x10000200},
        {18, 0x10000300, 0x10000300},
        {19, 3, 1}, // PRIMASK is one bit
        {19, 0xfffffffe, 0},
        {20, 2, 2}, // SPSEL: SP is PSP now
    };
    for (const auto &c : cases) {
        std::string number = toHex(std::string(1, char(c.n)));
        ASSERT_EQ(board.reply("P" + number + "=" + hexWord(c.written)), "OK") << c.n;
        EXPECT_EQ(board.reply("p" + number), hexWord(c.read)) << c.n;
    }
    EXPECT_EQ(board.reg(13), 0x10000300u);
    EXPECT_EQ(board.reg(17), 0x10000200u);
}

// A handler that loops on the spot stops the target with SIGTRAP, a lockup (a fault in the
// HardFault handler) with SIGSEGV; each with the reason on the console, until a reset.
TEST_P(BoardTargetTest, FirmwareThatStopsStopsTheTarget) {
    const struct {
        std::vector<Instruction> handler;
        const char *signal, *message;
    } cases[] = {
        {{b(0)}, "T05", "firmware stopped: loop in HardFault_Handler\n"},
        {{ldr(r2, r1)}, "T0b", "firmware stopped: lockup in HardFault_Handler\n"},
    };
    for (const auto &c : cases) {
        Board board({ldr(r2, r1)}, GetParam(), c.handler);
        board.reply("P1=" + hexWord(kNothing));
        ASSERT_TRUE(board.reply("c").starts_with("T0b")); // HardFault taken
        auto replies = board.send("c");
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(*fromHex(replies[0].substr(1)), c.message);
        EXPECT_TRUE(replies[1].starts_with(c.signal)) << replies[1];
        // A reset starts it again, up to the same fault.
        board.reply("qRcmd," + toHex("reset"));
        board.reply("P1=" + hexWord(kNothing));
        EXPECT_TRUE(board.reply("c").starts_with("T0b"));
    }
}

// The run's time is up while the debugger has it running: W00, and the run ends as "duration".
TEST_P(BoardTargetTest, RunEndsAtItsTime) {
    Board board(kLoop, GetParam(), {b(0)}, 0.001);
    auto reply = board.protocol.handle("c", [] { return false; });
    EXPECT_EQ(reply.packets, std::vector<std::string>{"W00"});
    EXPECT_EQ(reply.next, Protocol::Next::Ended);
    EXPECT_EQ(board.target.endReason(), "duration");
    EXPECT_NEAR(board.sim.seconds(), 0.001, 1e-6);
}

TEST_P(BoardTargetTest, InterruptedRunStopsWithSigint) {
    Board board(kLoop, GetParam());
    EXPECT_TRUE(board.protocol.handle("c", [] { return true; }).packets.back().starts_with("T02"));
    EXPECT_GT(board.reg(0), 0u);
}

// cycles counts from the last reset.
TEST_P(BoardTargetTest, MonitorCommands) {
    Board board(kLoop, GetParam());
    const std::string none = "cycles: 0\ninstructions: 0\nsimulated_seconds: 0.000000000\n";
    board.reply("s");
    EXPECT_TRUE(board.target.monitor("cycles").starts_with("cycles: 1\ninstructions: 1\n"));
    EXPECT_EQ(board.target.monitor("reset"), "chip reset, halted at 0x00000040\n");
    EXPECT_EQ(board.reg(0), 0u);
    EXPECT_EQ(board.target.monitor("cycles"), none);
    board.reply("s");
    board.target.reset();
    EXPECT_EQ(board.target.monitor("cycles"), none);
    std::string help = board.target.monitor("help");
    EXPECT_TRUE(help.starts_with("monitor reset ")) << help;
    EXPECT_EQ(board.target.monitor("bogus"), "unknown command: bogus\n" + help);
}

INSTANTIATE_TEST_SUITE_P(Ways, BoardTargetTest, testing::Bool(), [](const auto &info) {
    return info.param ? "Translated" : "Interpreted";
});

} // namespace
} // namespace gdb
