// What a debugger relies on: breakpoints stop before their instruction and watchpoints before
// the instruction that makes the access, both with the cycle and instruction counts of a run
// without them; a HardFault can stop the run at its handler; debugger reads leave no trace in
// the state they read.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kHandler = 0x200, kSramCode = kSram + 0x200;

class DebugTest : public CoreTest {
  protected:
    // movs, movs, adds, ldr, str, b .: one cycle each for the first three, two for each access.
    DebugTest() {
        code(kReset, {movs(r0, 1), movs(r1, 2), adds(r0, r0, r1), ldr(r3, r4), str(r3, r5), b(0)});
    }
    void start() {
        CoreTest::start();
        core.setReg(4, kSram + 0x10);
        core.setReg(5, kSram + 0x20);
    }
};

TEST_F(DebugTest, BreakpointStopsBeforeItsInstructionWithTheCyclesOfARunWithoutIt) {
    core.setBreakpoint(kReset + 4, true); // set before reset: it survives the new code cache
    start();
    Stop stop = core.run(1000);
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(stop.pc, kReset + 4);
    EXPECT_EQ(core.cycles(), 2u);
    EXPECT_EQ(core.instructions(), 2u);
    EXPECT_EQ(core.reg(0), 1u) << "the adds has not run";
    EXPECT_EQ(core.run(1000).reason, StopReason::Breakpoint) << "it stays until removed";
    core.setBreakpoint(kReset + 4, false);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(core.reg(0), 3u);
}

TEST_F(DebugTest, BreakpointOutsideTheCodeRegion) {
    // The program jumps to a copy of itself in SRAM, which is decoded at every fetch.
    code(kReset, {ldr(r0, pc, 4), bx(r0), nop(), nop(), support::thumb::word(kSramCode | 1)});
    std::vector<uint16_t> sramProgram = assemble({movs(r1, 7), movs(r2, 8), b(0), nop()});
    for (uint32_t i = 0; i < sramProgram.size(); i += 2)
        word(kSramCode + 2 * i, sramProgram[i] | uint32_t(sramProgram[i + 1]) << 16);
    start();
    core.setBreakpoint(kSramCode + 2, true);
    Stop stop = core.run(1000);
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(stop.pc, kSramCode + 2);
    EXPECT_EQ(core.reg(1), 7u);
    EXPECT_EQ(core.reg(2), 0u);
}

struct WatchCase {
    const char *name;
    uint32_t address;
    Core::Watch kind;
    uint32_t stopPc; // the instruction that makes the access
    uint64_t cycles; // as without the watchpoint
    bool write;
    unsigned accessCycles;
};

class WatchTest : public DebugTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchTest, StopsBeforeTheInstructionThatTouchesTheRange) {
    const WatchCase &w = GetParam();
    start();
    word(kSram + 0x10, 0x1234);
    core.setWatchpoint(w.address, 4, w.kind, true);
    Stop stop = core.run(1000);
    ASSERT_EQ(stop.reason, StopReason::Watchpoint);
    EXPECT_EQ(stop.pc, w.stopPc);
    EXPECT_EQ(core.cycles(), w.cycles);
    const uint64_t before = (w.stopPc - kReset) / 2;
    EXPECT_EQ(core.instructions(), before) << "the abandoned instruction is not counted";
    EXPECT_EQ(core.watchHit().address, w.address);
    EXPECT_EQ(core.watchHit().write, w.write);
    EXPECT_NE(word(kSram + 0x20), 0x1234u) << "the store has not been made";
    core.setWatchpoint(w.address, 4, w.kind, false);
    EXPECT_EQ(step(), w.accessCycles) << "resumed, the instruction runs whole";
    EXPECT_EQ(core.reg(15), w.stopPc + 2);
    EXPECT_EQ(core.instructions(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WatchTest,
    ::testing::Values(
        WatchCase{"read", kSram + 0x10, Core::Watch::Read, kReset + 6, 3, false, 2},
        WatchCase{"write", kSram + 0x20, Core::Watch::Write, kReset + 8, 5, true, 2},
        WatchCase{"access_by_read", kSram + 0x10, Core::Watch::Access, kReset + 6, 3, false, 2},
        // the watched range starts inside the stored word
        WatchCase{"byte_of_write", kSram + 0x22, Core::Watch::Write, kReset + 8, 5, true, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DebugTest, WatchpointsMissWhatTheyDoNotWatch) {
    start();
    core.setWatchpoint(kSram + 0x20, 4, Core::Watch::Read, true);   // only written
    core.setWatchpoint(kSram + 0x14, 4, Core::Watch::Access, true); // next to the read word
    EXPECT_EQ(core.run(1000).reason, StopReason::Limit);
    EXPECT_EQ(word(kSram + 0x20), word(kSram + 0x10)) << "watched accesses still reach memory";
}

TEST_F(DebugTest, AbandonedPushLeavesTheStackPointerForTheRerun) {
    code(kReset, {push({r0, r1}), b(0)});
    start();
    core.setReg(0, 0xA0);
    core.setReg(1, 0xA1);
    uint32_t sp = core.reg(13);
    core.setWatchpoint(sp - 4, 4, Core::Watch::Write, true); // r1's slot, the second store
    ASSERT_EQ(core.run(1000).reason, StopReason::Watchpoint);
    EXPECT_EQ(core.reg(15), kReset);
    EXPECT_EQ(core.reg(13), sp);
    core.setWatchpoint(sp - 4, 4, Core::Watch::Write, false);
    step();
    EXPECT_EQ(core.reg(13), sp - 8);
    EXPECT_EQ(word(sp - 8), 0xA0u);
    EXPECT_EQ(word(sp - 4), 0xA1u);
}

TEST_F(DebugTest, ExceptionEntryStackingHitsAWatchpointOnTheStack) {
    vector(16, kHandler);
    code(kHandler, {b(0)});
    start();
    store(0xE000E100, 1);                                           // enable IRQ 0
    core.setWatchpoint(kStackTop - 8, 4, Core::Watch::Write, true); // the frame's stacked PC
    core.setIrqLine(0, true);
    Stop stop = core.run(1000);
    ASSERT_EQ(stop.reason, StopReason::Watchpoint);
    EXPECT_EQ(stop.pc, kHandler);
    EXPECT_EQ(core.watchHit().address, kStackTop - 8);
}

TEST_F(DebugTest, HardFaultStopsAtItsHandlerWithTheFrameStacked) {
    code(kReset, {movs(r0, 1), udf(0)});
    vector(3, kHandler);
    code(kHandler, {b(0)});
    start();
    core.setStopOnFault(true);
    Stop stop = core.run(1000);
    ASSERT_EQ(stop.reason, StopReason::Fault);
    EXPECT_EQ(stop.pc, kHandler);
    EXPECT_EQ(core.ipsr(), 3u);
    EXPECT_EQ(word(core.reg(13) + 24), kReset + 2) << "the stacked PC is the faulting one";
}

TEST_F(DebugTest, DebuggerReadsLeaveCountFlagAndWritesToFlashAreDecoded) {
    start();
    store(0xE000E014, 30); // SYST_RVR: a wrap every 31 cycles
    store(0xE000E010, 5);  // SYST_CSR: enable, core clock
    core.run(core.cycles() + 40);
    uint32_t csr = 0;
    ASSERT_TRUE(core.debugRead(0xE000E010, 4, csr));
    EXPECT_TRUE(csr & (1u << 16));
    ASSERT_TRUE(core.debugRead(0xE000E010, 4, csr));
    EXPECT_TRUE(csr & (1u << 16)) << "a debugger read does not clear COUNTFLAG";
    EXPECT_TRUE(load(0xE000E010) & (1u << 16));
    EXPECT_FALSE(load(0xE000E010) & (1u << 16)) << "a core read does";

    core.setReg(15, kReset);
    step(); // movs r0, #1 is decoded now
    ASSERT_TRUE(core.debugWrite(kReset, 2, movs(r0, 5).halfwords[0]));
    core.setReg(15, kReset);
    step();
    EXPECT_EQ(core.reg(0), 5u);
    uint32_t value = 0;
    EXPECT_TRUE(core.debugRead(kReset, 2, value));
    EXPECT_EQ(value, movs(r0, 5).halfwords[0]);
}

} // namespace
} // namespace armv6m::test
