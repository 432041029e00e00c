// What a debugger relies on: breakpoints stop before their instruction and watchpoints before
// the instruction that makes the access, both with the cycle and instruction counts of a run
// without them; a HardFault can stop the run at its handler; debugger reads leave no trace in
// the state they read, and its writes of code and registers take effect as the core runs on.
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

constexpr uint32_t kWatched = kSram + 0x20; // a word of SRAM

// One access against one watched range: it stops the run exactly when the bytes overlap and
// the kind matches; one that misses reaches memory.
struct RangeCase {
    const char *name;
    Instruction access; // of r3 at [r4]
    uint32_t address;   // in r4
    uint32_t watched, length;
    Core::Watch kind;
    bool hits;
};

void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << c.name;
}

class WatchRangeTest : public DebugTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(WatchRangeTest, StopsOnlyForAnOverlapOfTheWatchedKind) {
    const RangeCase &w = GetParam();
    code(kReset, {w.access, b(0)});
    start();
    constexpr uint32_t kRegister = 0x5A5A5A5A, kMemory = 0x11223344;
    for (uint32_t a = kWatched - 4; a <= kWatched + 4; a += 4) {
        word(a, kMemory);
    }
    core.setReg(3, kRegister);
    core.setReg(4, w.address);
    core.setWatchpoint(w.watched, w.length, w.kind, true);
    Stop stop = core.run(1000);
    EXPECT_EQ(stop.reason, w.hits ? StopReason::Watchpoint : StopReason::Limit);
    if (!w.hits) {
        EXPECT_EQ(core.reg(15), kReset + 2) << "the access ran";
        if (w.access.text.starts_with("str")) {
            EXPECT_NE(word(w.address & ~3u), kMemory) << "the store reached memory";
        } else {
            EXPECT_NE(core.reg(3), kRegister) << "the load reached memory";
        }
    }
}
constexpr Core::Watch kRead = Core::Watch::Read, kWrite = Core::Watch::Write,
                      kAccess = Core::Watch::Access;

INSTANTIATE_TEST_SUITE_P(
    Ranges, WatchRangeTest,
    ::testing::Values(
        RangeCase{"byte_just_after", ldrb(r3, r4), kWatched + 4, kWatched, 4, kAccess, false},
        RangeCase{"last_byte", ldrb(r3, r4), kWatched + 3, kWatched, 4, kAccess, true},
        RangeCase{"byte_just_before", ldrb(r3, r4), kWatched - 1, kWatched, 4, kAccess, false},
        RangeCase{"next_word", ldr(r3, r4), kWatched + 4, kWatched, 4, kAccess, false},
        RangeCase{"word_over_a_byte", ldr(r3, r4), kWatched, kWatched + 2, 1, kAccess, true},
        RangeCase{"halfword_beside", strh(r3, r4), kWatched + 2, kWatched, 2, kWrite, false},
        RangeCase{"halfword_on", strh(r3, r4), kWatched + 2, kWatched + 2, 2, kWrite, true},
        RangeCase{"byte_store_after_one", strb(r3, r4), kWatched + 1, kWatched, 1, kWrite, false},
        RangeCase{"write_watch_read", ldr(r3, r4), kWatched, kWatched, 4, kWrite, false},
        RangeCase{"write_watch_byte_read", ldrb(r3, r4), kWatched, kWatched, 4, kWrite, false},
        RangeCase{"read_watch_written", str(r3, r4), kWatched, kWatched, 4, kRead, false},
        RangeCase{"read_watch_read", ldrh(r3, r4), kWatched + 2, kWatched, 4, kRead, true},
        RangeCase{"access_watch_written", strb(r3, r4), kWatched, kWatched, 4, kAccess, true}),
    [](const auto &info) { return std::string(info.param.name); });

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

TEST_F(DebugTest, ExceptionReturnUnstackingHitsAWatchpointOnTheStack) {
    vector(16, kHandler);
    code(kHandler, {bx(lr)});
    start();
    store(0xE000E100, 1);                                          // enable IRQ 0
    core.setWatchpoint(kStackTop - 8, 4, Core::Watch::Read, true); // the frame's stacked PC
    store(0xE000E200, 1);                                          // and pend it once
    Stop stop = core.run(1000);
    ASSERT_EQ(stop.reason, StopReason::Watchpoint);
    EXPECT_FALSE(stop.handler) << "the return is complete";
    EXPECT_EQ(stop.pc, kReset);
    EXPECT_EQ(core.watchHit().address, kStackTop - 8);
    EXPECT_FALSE(core.watchHit().write);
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

// A debugger write into a BL that has run (decoded, and translated where the core translates)
// changes its target, whichever of its bytes it writes and with a breakpoint on it or not. The
// MOVS before it leads there the way translated code chains from block to block.
// Memory is read in place, to the last byte of a region and no further; a device is peeked, so
// that its read side effects do not happen.
TEST_F(DebugTest, DebuggerReadsPeekDevicesAndStayInsideRegions) {
    constexpr uint32_t kDevice = 0x50000000;
    unsigned reads = 0;
    bus.deviceRead = [&](uint32_t, unsigned, uint32_t &value) {
        ++reads;
        value = 1;
        return true;
    };
    bus.devicePeek = [](uint32_t address, unsigned, uint32_t &value) {
        value = 2;
        return address == kDevice;
    };
    start();
    uint32_t value = 0;
    EXPECT_TRUE(core.debugRead(kDevice, 4, value));
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(reads, 0u);
    word(kStackTop - 4, 0xCAFEF00D);
    EXPECT_TRUE(core.debugRead(kStackTop - 2, 2, value));
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_FALSE(core.debugRead(kStackTop - 2, 4, value)) << "beyond the end of SRAM";
}

constexpr uint32_t kBl = kReset + 2, kOld = 0x140, kNew = 0x340; // BL at kBl, to kOld or kNew
struct RewriteCase {
    const char *name;
    uint32_t address; // of the write
    unsigned size;
    bool breakpoint;
};

void PrintTo(const RewriteCase &c, std::ostream *os) {
    *os << c.name;
}

class RewriteTest : public DebugTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, BranchGoesToTheNewTarget) {
    const RewriteCase &w = GetParam();
    code(kReset, {movs(r0, 1), bl(int32_t(kOld - kBl))});
    code(kOld, {b(0)});
    code(kNew, {b(0)});
    start();
    core.run(100);
    ASSERT_EQ(core.reg(15), kOld);

    uint32_t bytes = 0;
    std::memcpy(&bytes, assemble({bl(int32_t(kNew - kBl))}).data(), 4);
    uint32_t value = bytes >> 8 * (w.address - kBl);
    core.setBreakpoint(kBl, w.breakpoint);
    ASSERT_TRUE(core.debugWrite(w.address, w.size, value));
    core.setBreakpoint(kBl, false);
    uint32_t read = 0;
    ASSERT_TRUE(core.debugRead(kBl, 4, read));
    EXPECT_EQ(read, bytes);
    core.setReg(15, kReset);
    core.run(core.cycles() + 100);
    EXPECT_EQ(core.reg(15), kNew);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, RewriteTest,
    ::testing::Values(RewriteCase{"second_halfword", kBl + 2, 2, false},
                      RewriteCase{"high_byte_of_the_second_halfword", kBl + 3, 1, false},
                      RewriteCase{"whole_instruction", kBl, 4, false},
                      RewriteCase{"second_halfword_under_a_breakpoint", kBl + 2, 2, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A debugger writes the stack pointers by name whichever is current, CONTROL.SPSEL only in
// Thread mode, and xPSR's flags and T bit: with T clear the next instruction faults.
TEST_F(DebugTest, DebuggerRegisterWrites) {
    vector(16, kHandler);
    code(kHandler, {b(0)});
    start();
    core.setMsp(kSram + 0x303);
    core.setPsp(kSram + 0x203);
    EXPECT_EQ(core.reg(13), kSram + 0x300) << "MSP is current, word-aligned";
    EXPECT_EQ(core.psp(), kSram + 0x200);
    core.setControl(2);
    EXPECT_EQ(core.reg(13), kSram + 0x200) << "PSP is current";
    core.setMsp(kSram + 0x380);
    EXPECT_EQ(core.reg(13), kSram + 0x200);
    EXPECT_EQ(core.msp(), kSram + 0x380);
    core.setPsp(kSram + 0x280);
    EXPECT_EQ(core.reg(13), kSram + 0x280);

    store(0xE000E100, 1); // IRQ 0 enabled
    core.setIrqLine(0, true);
    step();
    ASSERT_EQ(core.ipsr(), 16u);
    EXPECT_EQ(core.psp(), kSram + 0x280 - 32) << "the frame on PSP";
    EXPECT_EQ(core.reg(13), kSram + 0x380) << "the handler on MSP";
    core.setControl(2);
    EXPECT_EQ(core.control() & 2, 0u) << "SPSEL is left alone in Handler mode";
    EXPECT_EQ(core.reg(13), kSram + 0x380);
    core.setPsp(kSram + 0x240);
    EXPECT_EQ(core.reg(13), kSram + 0x380);
    EXPECT_EQ(core.psp(), kSram + 0x240);

    core.setXpsr(0x90000000 | 1u << 24);
    EXPECT_EQ(core.xpsr(), 0x91000000u | 16u) << "IPSR stays the core's";
    core.setXpsr(0x60000000);
    EXPECT_EQ(core.xpsr() & 0xF1000000, 0x60000000u);
    step();
    EXPECT_EQ(core.ipsr(), 3u) << "an instruction without T faults";
}

// Fetches are not data accesses: code in SRAM under a watchpoint runs without a stop, until it
// reads its own code.
TEST_F(DebugTest, InstructionFetchesDoNotHitWatchpoints) {
    code(kReset, {ldr(r0, pc, 4), bx(r0), nop(), nop(), support::thumb::word(kSramCode | 1)});
    std::vector<uint16_t> sramProgram = assemble({movs(r1, 7), ldr(r2, r3), b(0), nop()});
    for (uint32_t i = 0; i < sramProgram.size(); i += 2)
        word(kSramCode + 2 * i, sramProgram[i] | uint32_t(sramProgram[i + 1]) << 16);
    start();
    core.setReg(3, kSram + 0x40);
    core.setWatchpoint(kSramCode, 8, Core::Watch::Access, true);
    EXPECT_EQ(core.run(1000).reason, StopReason::Limit);
    EXPECT_EQ(core.reg(1), 7u);
    core.setReg(3, kSramCode);
    core.setReg(15, kSramCode);
    Stop stop = core.run(2000);
    EXPECT_EQ(stop.reason, StopReason::Watchpoint);
    EXPECT_EQ(stop.pc, kSramCode + 2);
}

} // namespace
} // namespace armv6m::test
