// Reverse execution on the board: a state reached by going back is byte for byte the one a
// straight run reaches, interpreted and translated.
#include "board_fixture.h"

#include <gtest/gtest.h>

namespace gdb {
namespace {

// The program runs above the vector table's area, where flash code is cached and translated.
constexpr uint32_t kFunc = 0xDC, kStore = 0xDE, kTick = 0xF2;
constexpr uint32_t kReload = 0x1FFFFF; // SysTick every 2M cycles: snapshots between its ticks
// SysTick on, then round and round: r0 counts, its square goes to kRamWord, and a call adds 3 to
// r2 and stores it at kRamWord + 4. SysTick's handler counts its ticks at kRamWord + 8.
const std::vector<Instruction> kProgram = [] {
    std::vector<Instruction> program = {b(0xc0 - kCode)};
    program.resize((0xc0 - kCode) / 2, nop());
    for (Instruction i : {
             ldr(r1, pc, 0x20), // 0xc0: SysTick's CSR
             ldr(r2, pc, 0x24), // 0xc2: the reload
             str(r2, r1, 4),    // 0xc4
             movs(r2, 7),       // 0xc6
             str(r2, r1),       // 0xc8: on, its interrupt, the core's clock
             ldr(r1, pc, 0x20), // 0xca: kRamWord
             movs(r0, 0),       // 0xcc
             adds(r0, 1),       // 0xce: the loop
             mov(r3, r0),       // 0xd0
             muls(r3, r3),      // 0xd2
             str(r3, r1),       // 0xd4
             bl(kFunc - 0xd6),  // 0xd6
             b(0xce - 0xda),    // 0xda
             adds(r2, 3),       // 0xdc: the call
             str(r2, r1, 4),    // 0xde
             bx(lr),            // 0xe0
             nop(),             // 0xe2
             word(0xE000E010),  // 0xe4
             word(kReload),     // 0xe8
             word(kRamWord),    // 0xec
         })
        program.push_back(i);
    return program;
}();
const std::vector<Instruction> kSysTick = {ldr(r0, r1, 8), adds(r0, 1), str(r0, r1, 8), bx(lr)};

struct Program : Board {
    explicit Program(bool translated, double until = Simulator::kForever)
        : Board(kProgram, translated, {b(0)}, until, kSysTick) {}
    std::string point(char type, uint32_t address, bool on = true) {
        char z[32];
        std::snprintf(z, sizeof z, "%c%c,%x,%d", on ? 'Z' : 'z', type, address,
                      type == '0' ? 2 : 4);
        return reply(z);
    }
    void repeat(std::string_view packet, int times) {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(reply(packet).starts_with("T05")) << packet << " #" << i;
    }
    uint32_t word(uint32_t address) {
        uint32_t value = 0;
        target.readMemory(address, reinterpret_cast<uint8_t *>(&value), 4);
        return value;
    }
};

class Reverse : public testing::TestWithParam<bool> {};

// After the ticks' stops, forward steps and as many or fewer back: as the straight run has it.
TEST_P(Reverse, StepsBackRetraceTheSteps) {
    struct Case {
        int ticks, forward, back;
    };
    for (Case c : {Case{0, 1, 1}, {0, 40, 13}, {2, 300, 300}, {2, 30, 29}}) {
        Program a(GetParam()), b(GetParam());
        for (Program *p : {&a, &b}) {
            ASSERT_EQ(p->point('0', kTick), "OK");
            p->repeat("c", c.ticks);
        }
        a.repeat("s", c.forward);
        a.repeat("bs", c.back);
        b.repeat("s", c.forward - c.back);
        EXPECT_EQ(a.sim.saveState(), b.sim.saveState())
            << c.ticks << " ticks, " << c.forward << " steps forward, " << c.back << " back";
    }
}

// Back past the stop the steps began at, over snapshots: the run to that cycle's state.
TEST_P(Reverse, StepsBackBeyondAStop) {
    Program a(GetParam()), b(GetParam());
    ASSERT_EQ(a.point('0', kTick), "OK");
    a.repeat("c", 2);
    ASSERT_EQ(a.point('0', kTick, false), "OK");
    a.repeat("s", 5);
    a.repeat("bs", 400);
    b.sim.runToCycle(a.sim.core().cycles());
    EXPECT_EQ(a.sim.saveState(), b.sim.saveState());
}

// A breakpoint's earlier stops, each as the forward run made it, then history's start.
TEST_P(Reverse, ContinuesBackToEachEarlierStop) {
    for (uint32_t address : {kFunc, kTick}) {
        Program a(GetParam());
        ASSERT_EQ(a.point('0', address), "OK");
        a.repeat("c", 3);
        for (int back = 2; back >= 1; --back) {
            EXPECT_TRUE(a.reply("bc").starts_with("T05")) << address;
            Program b(GetParam());
            ASSERT_EQ(b.point('0', address), "OK");
            b.repeat("c", back);
            EXPECT_EQ(a.sim.saveState(), b.sim.saveState()) << address << " stop " << back;
        }
        EXPECT_TRUE(a.reply("bc").starts_with("T05replaylog:begin;")) << address;
        EXPECT_EQ(a.reg(15), kCode);
        EXPECT_EQ(a.sim.saveState(), Program(GetParam()).sim.saveState());
        EXPECT_TRUE(a.reply("bs").starts_with("T05replaylog:begin;"));
    }
}

// A load gives the journal back its place as of the snapshot loaded, here the thousands of cycles
// run: a step back stands at a point it loaded, a continue back ran on from one.
TEST_P(Reverse, LoadsGiveTheJournalItsPlaceThen) {
    Program a(GetParam());
    std::vector<size_t> given;
    a.target.journal({[&] { return size_t(a.sim.core().cycles() / 1000); },
                      [&](size_t mark) { given.push_back(mark); }});
    ASSERT_EQ(a.point('0', kTick), "OK");
    a.repeat("c", 2);
    a.repeat("bs", 1);
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(given.back(), a.sim.core().cycles() / 1000);
    a.repeat("bc", 1);
    EXPECT_LT(given.back(), a.sim.core().cycles() / 1000);
    EXPECT_GE(given.back(), (a.sim.core().cycles() - Travel::kInterval) / 1000);
}

// Ctrl-C while going back stops at the start of the span being searched; the search goes on
// from there when asked again.
TEST_P(Reverse, InterruptedContinueBackStopsOnTheWay) {
    Program a(GetParam());
    ASSERT_EQ(a.point('0', kTick), "OK");
    a.repeat("c", 2);
    ASSERT_EQ(a.point('0', kTick, false), "OK");
    ASSERT_EQ(a.point('0', kFunc), "OK");
    a.repeat("s", 20);
    ASSERT_EQ(a.point('0', kFunc, false), "OK");
    uint64_t from = a.sim.core().cycles();
    EXPECT_TRUE(a.protocol.handle("bc", [] { return true; }).packets.back().starts_with("T02"));
    uint64_t stopped = a.sim.core().cycles();
    EXPECT_LT(stopped, from);
    EXPECT_GT(stopped, 0u);
    EXPECT_TRUE(a.reply("bc").starts_with("T05replaylog:begin;"));
}

// Going back, a write watchpoint stops at the write that made the value, and the step back over
// it stands before it: of the stores of 10, 13 and 16 to kRamWord + 4, the last one, then the
// one before.
TEST_P(Reverse, WriteWatchpointStopsBeforeTheWrite) {
    Program a(GetParam());
    ASSERT_EQ(a.point('2', kRamWord + 4), "OK");
    for (int write = 0; write < 3; ++write) {
        EXPECT_TRUE(a.reply("c").starts_with("T05watch:10000104;"));
        // As GDB does: the access made with the watchpoint out of the way.
        a.point('2', kRamWord + 4, false);
        a.repeat("s", 1);
        a.point('2', kRamWord + 4);
    }
    EXPECT_EQ(a.word(kRamWord + 4), 16u);
    for (uint32_t before : {13u, 10u}) {
        // After the access, which GDB steps backwards over.
        std::string stop = a.reply("bc");
        EXPECT_TRUE(stop.starts_with("T05watch:10000104;")) << stop;
        EXPECT_NE(stop.find(stopRegister(15, kStore + 2)), std::string::npos) << stop;
        EXPECT_EQ(a.word(kRamWord + 4), before + 3);
        a.point('2', kRamWord + 4, false);
        a.repeat("bs", 1);
        a.point('2', kRamWord + 4);
        EXPECT_EQ(a.reg(15), kStore);
        EXPECT_EQ(a.word(kRamWord + 4), before);
        EXPECT_EQ(a.reg(2), before + 3);
    }
}

// What the debugger changed stays in the run: going back before it and forward again past it.
TEST_P(Reverse, ADebuggersChangeIsKeptGoingForwardAgain) {
    Program a(GetParam()), b(GetParam());
    for (Program *p : {&a, &b}) {
        ASSERT_EQ(p->point('0', kTick), "OK");
        p->repeat("c", 2);
        ASSERT_EQ(p->reply("P4=34120000"), "OK");
        p->repeat("c", 2);
    }
    a.repeat("bc", 3);
    EXPECT_EQ(a.reg(4), 0u);
    a.repeat("c", 3);
    EXPECT_EQ(a.reg(4), 0x1234u);
    EXPECT_EQ(a.sim.saveState(), b.sim.saveState());
}

// monitor goto, back and forward, by cycle and by time; what it does not take.
TEST_P(Reverse, GoesToACycleOrATime) {
    Program a(GetParam());
    ASSERT_EQ(a.point('0', kTick), "OK");
    a.repeat("c", 2);
    uint64_t end = a.sim.core().cycles();
    for (uint64_t cycle : {end / 3, end + 12345, end - 1}) {
        std::string reply = a.target.monitor("goto " + std::to_string(cycle));
        EXPECT_TRUE(reply.starts_with("at 0x")) << reply;
        Program b(GetParam());
        b.sim.runToCycle(cycle);
        EXPECT_EQ(a.sim.saveState(), b.sim.saveState()) << cycle;
    }
    a.target.monitor("goto 100ms");
    Program b(GetParam());
    b.sim.run(0.1);
    EXPECT_EQ(a.sim.saveState(), b.sim.saveState());
    // From the attach, a snapshot every 2^20 cycles of the run so far.
    std::string history = a.target.monitor("history");
    unsigned long long snapshots = 0, bytes = 0;
    EXPECT_EQ(std::sscanf(history.c_str(),
                          "history_start_cycles: 0\nhistory_start_seconds: 0.000000000\n"
                          "snapshots: %llu\nbytes: %llu\nbudget_bytes: 67108864\n",
                          &snapshots, &bytes),
              2)
        << history;
    EXPECT_GE(snapshots, (end + 12345) / Travel::kInterval) << history;
    EXPECT_LE(snapshots, 1 + (end + 12345) / Travel::kInterval) << history;
    EXPECT_EQ(bytes, snapshots * a.sim.saveState().size()) << history;
    EXPECT_EQ(a.target.monitor("goto soon"),
              "goto: soon is neither a cycle (123456) nor a time (1.5s, 200ms)\n");
    EXPECT_EQ(Program(GetParam(), 2).target.monitor("goto 2001ms"),
              "goto: 2001ms is past the end of the run (--for)\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, Reverse, testing::Bool(), [](const auto &info) {
    return info.param ? "Translated" : "Interpreted";
});

} // namespace
} // namespace gdb
