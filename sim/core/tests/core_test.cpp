// Direct tests of what Unicorn cannot check: cycle counts, the exception model, faults,
// sleep, the System Control Space and fast-forward.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kIser = 0xE000E100, kIspr = 0xE000E200, kIpr = 0xE000E400;
constexpr uint32_t kIcsr = 0xE000ED04, kAircr = 0xE000ED0C, kShpr2 = 0xE000ED1C;
constexpr uint32_t kSystCsr = 0xE000E010, kSystRvr = 0xE000E014;

// ---- cycle counts ----

struct Timing {
    Instruction insn;
    uint64_t cycles;
    uint32_t r1 = 0; // an address or a branch target for the instruction
    uint32_t apsr = 0;
    // Rows with the same instruction need different text here, because it becomes part of the test
    // name and GoogleTest requires unique names.
    const char *where = ""; // what makes the case, where the instruction alone does not
};

// GoogleTest finds this overload through the namespace of the type and uses it to describe the
// parameter.
void PrintTo(const Timing &t, std::ostream *os) {
    *os << t.insn.text << (*t.where ? ", " : "") << t.where;
}

std::string timingName(const ::testing::TestParamInfo<Timing> &info) {
    return identifier(info.param.insn.text + " " + info.param.where);
}

class CycleTest : public CoreTest, public ::testing::WithParamInterface<Timing> {};

// Every row gets the same surroundings: r0 points into SRAM for the multiple transfers, SP has
// room below for PUSH and prepared words above for POP, and 0x400 holds code for the branches to
// land on. step() then returns the cost of the single instruction.
TEST_P(CycleTest, InstructionTakesItsCycles) {
    const Timing &t = GetParam();
    code(kReset, {t.insn});
    code(0x400, {nop()});
    start();
    core.setReg(1, t.r1);
    core.setReg(0, kSram + 0x100);
    core.setReg(13, kStackTop - 0x20);
    word(kStackTop - 0x20, 0x12345678);
    // POP {r4, pc} takes r4 from the word below and PC from this one.
    word(kStackTop - 0x1C, 0x401); // a return address for POP {pc}
    word(kStackTop - 0x18, 0x401);
    core.setReg(14, 0x401);
    core.setApsr(t.apsr);
    EXPECT_EQ(step(), t.cycles) << t.insn.text << " " << t.where;
}

constexpr uint32_t kZ = 0x40000000;

// BX and BLX need bit 0 set in their target, hence 0x401, while MOV and ADD to PC take a plain
// address. PC reads as the instruction's address plus 4, so the ADD row reaches 0x100 + 4 + 0x2FC
// = 0x400. Multiple transfers cost one cycle more than their register count, and loading PC adds
// to that: POP {r4} takes 2, POP {r4, pc} takes 5. The GPIO rows show the single-cycle port saving
// a cycle over SRAM and peripherals.
INSTANTIATE_TEST_SUITE_P(
    Table, CycleTest,
    ::testing::Values(Timing{movs(r0, 1), 1}, Timing{adds(r0, r0, r1), 1}, Timing{muls(r0, r1), 1},
                      Timing{rors(r0, r1), 1}, Timing{mov(r8, r1), 1}, Timing{addSp(4), 1},
                      Timing{adr(r0, 0), 1}, Timing{ldr(r0, r1), 2, kSram, 0, "SRAM"},
                      Timing{strb(r0, r1), 2, kSram}, Timing{ldr(r0, pc, 0), 2},
                      Timing{ldr(r0, sp), 2}, Timing{ldr(r0, r1), 2, kPeripheral, 0, "peripheral"},
                      Timing{ldr(r0, r1), 1, kGpio, 0, "GPIO"},
                      Timing{str(r0, r1), 1, kGpio, 0, "GPIO"}, Timing{ldm(r0, {r1, r2, r3}), 4},
                      Timing{stm(r0, {r1, r2, r3}), 4}, Timing{push({r4, r5, r6, r7, lr}), 6},
                      Timing{pop({r4}), 2}, Timing{pop({r4, pc}), 5}, Timing{pop({pc}), 4},
                      Timing{b(4), 2}, Timing{beq(4), 2, 0, kZ, "taken"},
                      Timing{beq(4), 1, 0, 0, "not taken"}, Timing{bl(4), 3},
                      Timing{bx(r1), 2, 0x401}, Timing{blx(r1), 2, 0x401},
                      Timing{mov(pc, r1), 2, 0x400}, Timing{add(pc, r1), 2, 0x2FC},
                      Timing{mrs(r0, Special::primask), 3}, Timing{msr(Special::primask, r1), 3},
                      Timing{dsb(), 3}, Timing{isb(), 3}, Timing{dmb(), 3}, Timing{nop(), 1},
                      Timing{sev(), 1}, Timing{cpsid(), 1}, Timing{wfe(), 2}),
    timingName);

// With flash wait states: a fetch that falls through to the next word pays them, a 32-bit
// instruction once, a taken branch for the word at its target, a load for its data. The costs
// follow a change of the wait states, for an instruction under a breakpoint too, and the ideal
// core pays none.
struct WaitCase {
    const char *name;
    Instruction insn; // branches to 0x100 beyond it
    uint32_t at;
    uint64_t cycles; // with one wait state
    bool zeroWait = false;
    bool underBreakpoint = false; // decoded without wait states, then set to one
};

void PrintTo(const WaitCase &c, std::ostream *os) {
    *os << c.name;
}

class WaitStateTest : public CoreTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitStateTest, InstructionPaysItsFetchesAndData) {
    const WaitCase &w = GetParam();
    code(kReset, {nop(), nop()});
    code(w.at, {w.insn});
    code(w.at + 0x100, {nop()});
    if (!w.underBreakpoint) {
        bus.setWaits(0, 1);
    }
    core.setZeroWait(w.zeroWait);
    start();
    if (w.underBreakpoint) {
        core.setReg(15, w.at);
        step();
        core.setBreakpoint(w.at, true);
        bus.setWaits(0, 1);
        core.memoryTimingChanged();
        core.setBreakpoint(w.at, false);
    }
    core.setReg(15, w.at);
    EXPECT_EQ(step(), w.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitStateTest,
    ::testing::Values(WaitCase{"nop_at_a_word", nop(), kReset, 1},
                      WaitCase{"nop_in_the_upper_half", nop(), kReset + 2, 2},
                      WaitCase{"mrs_at_a_word", mrs(r0, Special::primask), kReset, 4},
                      WaitCase{"bl_at_a_word", bl(0x100), kReset, 4},
                      WaitCase{"bl_in_the_upper_half", bl(0x100), kReset + 2, 5},
                      WaitCase{"b_in_the_upper_half", b(0x100), kReset + 2, 3},
                      WaitCase{"ldr_literal", ldr(r0, pc, 0), kReset, 3},
                      WaitCase{"bl_ideal", bl(0x100), kReset + 2, 3, true},
                      WaitCase{"nop_under_a_breakpoint", nop(), kReset + 2, 2, false, true},
                      WaitCase{"bl_under_a_breakpoint", bl(0x100), kReset + 2, 5, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- exception entry and return ----

class ExceptionTest : public CoreTest {
  protected:
    static constexpr uint32_t kHandler = 0x200;
    ExceptionTest() {
        code(kReset, {nop(), nop(), nop(), nop(), b(0)});
        code(kHandler, {bx(lr)});
    }
    // Call it after start(), because store() executes an STR on the core. An enabled interrupt
    // that is already pending would be taken in place of that STR, so tests enable before they
    // raise a line. Writing ISER sets bits without clearing others, so calls add up.
    void enable(unsigned irq, uint32_t handler = kHandler) {
        vector(16 + irq, handler);
        store(kIser, 1u << irq);
    }
};

TEST_F(ExceptionTest, EntryStacksTheFrameAndReturnRestoresIt) {
    start();
    enable(3);
    const uint32_t values[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xAC, 0x0BAD0001};
    // In the order the frame holds them; the return address and xPSR follow.
    const unsigned regs[] = {0, 1, 2, 3, 12, 14};
    for (unsigned i = 0; i < 6; ++i) {
        core.setReg(regs[i], values[i]);
    }
    // Sets N and C. The stacked xPSR is expected as 0xA1000000: these flags plus the Thumb bit,
    // bit 24.
    core.setApsr(0xA0000000);
    core.setIrqLine(3, true);
    EXPECT_EQ(step(), timing::kExceptionEntry);
    EXPECT_EQ(core.reg(15), kHandler);
    EXPECT_EQ(core.ipsr(), 19u);
    // This EXC_RETURN value means Thread mode on the main stack.
    EXPECT_EQ(core.reg(14), 0xFFFFFFF9);
    uint32_t frame = kStackTop - 32;
    EXPECT_EQ(core.reg(13), frame);
    const uint32_t stacked[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xAC, 0x0BAD0001, kReset, 0xA1000000};
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(word(frame + 4 * i), stacked[i]) << "frame word " << i;
    }
    // The line has to fall before the handler returns, or the interrupt would pend again and
    // tail-chain.
    core.setIrqLine(3, false);
    for (unsigned i = 0; i < 5; ++i) { // the handler's scratch registers; LR holds EXC_RETURN
        core.setReg(regs[i], 0);
    }
    EXPECT_EQ(step(), timing::kBranch + timing::kExceptionReturn);
    EXPECT_EQ(core.reg(15), kReset);
    EXPECT_EQ(core.reg(13), kStackTop);
    EXPECT_EQ(core.ipsr(), 0u);
    // The top four bits are the flags N, Z, C and V, restored from the frame.
    EXPECT_EQ(core.xpsr() >> 28, 0xAu);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(core.reg(regs[i]), values[i]);
    }
}

TEST_F(ExceptionTest, MisalignedStackGetsAPaddingWordAndBit9) {
    start();
    enable(0);
    core.setReg(13, kStackTop - 4);
    core.setIrqLine(0, true);
    step();
    // 4 bytes below the top, plus 4 of padding and a 32-byte frame, makes 40, which is aligned to
    // 8 again. Offset 28 in the frame is xPSR, whose bit 9 records the padding so that the return
    // can drop it.
    EXPECT_EQ(core.reg(13), kStackTop - 40);
    EXPECT_EQ(word(kStackTop - 40 + 28) & (1u << 9), 1u << 9);
    core.setIrqLine(0, false);
    step();
    EXPECT_EQ(core.reg(13), kStackTop - 4);
}

TEST_F(ExceptionTest, PopPcReturnsLikeBx) {
    code(kHandler, {push({lr}), pop({pc})});
    start();
    enable(1);
    core.setIrqLine(1, true);
    step();
    core.setIrqLine(1, false);
    step();
    // The cost of a POP that loads PC, one cycle for its one register, and the unstacking that
    // EXC_RETURN in PC sets off.
    EXPECT_EQ(step(), timing::kPopPc + 1 + timing::kExceptionReturn);
    EXPECT_EQ(core.reg(15), kReset);
    EXPECT_EQ(core.ipsr(), 0u);
}

// The return leaves the code cache as a branch out of it does: thread code in SRAM goes on
// there, decoded as it is fetched, in the same run as the handler.
TEST_F(ExceptionTest, ReturnToCodeInSramGoesOnThere) {
    const uint32_t loop = kSram + 0x100;
    std::vector<uint16_t> halfwords = assemble({adds(r1, 1), b(-2)});
    std::memcpy(&bus.memory(kSram).bytes[loop - kSram], halfwords.data(), 2 * halfwords.size());
    start();
    enable(2);
    core.setReg(15, loop);
    core.run(core.cycles() + 20);
    uint32_t counted = core.reg(1);
    core.setIrqLine(2, true); // a pulse, latched
    core.setIrqLine(2, false);
    core.run(core.cycles() + 60);
    EXPECT_EQ(core.ipsr(), 0u);
    EXPECT_GE(core.reg(15), loop);
    EXPECT_LE(core.reg(15), loop + 2);
    EXPECT_GE(core.reg(1) - counted, 10u) << "the loop counts on";
}

// What an exception return leaves may end the run there: a core that sleeps on exit runs no
// thread instruction, and a frame without the Thumb bit faults at the one returned to.
struct ReturnCase {
    const char *name;
    bool sleepOnExit;
};

class ReturnThatStops : public ExceptionTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnThatStops, RunsNoThreadInstruction) {
    constexpr uint32_t kScr = 0xE000ED10, kSleepOnExit = 1u << 1, kThumb = 1u << 24;
    const bool sleepOnExit = GetParam().sleepOnExit;
    code(kReset, {adds(r1, 1), b(-2)});
    start();
    enable(2);
    if (sleepOnExit) {
        store(kScr, kSleepOnExit);
    }
    core.setIrqLine(2, true); // a pulse, latched
    core.setIrqLine(2, false);
    step();
    uint32_t frame = core.reg(13), returnAddress = word(frame + 24), counted = core.reg(1);
    if (!sleepOnExit) {
        word(frame + 28, word(frame + 28) & ~kThumb);
    }
    core.run(core.cycles() + 40);
    EXPECT_EQ(core.reg(1), counted) << "a thread instruction ran";
    if (sleepOnExit) {
        EXPECT_TRUE(core.sleeping());
        EXPECT_EQ(core.reg(15), returnAddress);
    } else {
        EXPECT_EQ(core.ipsr(), unsigned(kHardFault));
        EXPECT_EQ(word(core.reg(13) + 24), returnAddress) << "HardFault's return address";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReturnThatStops,
                         ::testing::Values(ReturnCase{"sleep_on_exit", true},
                                           ReturnCase{"thumb_bit_clear", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExceptionTest, ThreadOnProcessStackReturnsThroughFFFFFFFD) {
    code(kReset, {msr(Special::psp, r0), movs(r1, 2), msr(Special::control, r1), nop(), b(0)});
    start();
    enable(2);
    // Set after enable(), whose store borrows r0 and puts back the old value. The three steps then
    // load PSP and select it through CONTROL bit 1.
    core.setReg(0, kStackTop - 0x100);
    step();
    step();
    step();
    EXPECT_EQ(core.control(), 2u);
    EXPECT_EQ(core.reg(13), kStackTop - 0x100);
    core.setIrqLine(2, true);
    step();
    EXPECT_EQ(core.reg(14), 0xFFFFFFFD);
    EXPECT_EQ(core.reg(13), kStackTop); // Handler mode runs on MSP
    // The frame went to the stack in use when the interrupt came: 0x100 below the top, less 0x20
    // for the frame.
    EXPECT_EQ(core.psp(), kStackTop - 0x120);
    core.setIrqLine(2, false);
    step();
    EXPECT_EQ(core.reg(13), kStackTop - 0x100);
    EXPECT_EQ(core.control(), 2u);
}

// Priorities are written as IPR bytes; rows pend two interrupts while the first runs.
struct Preemption {
    const char *name;
    uint8_t running, arriving; // priority bytes of IRQ 0 (running) and IRQ 1
    bool preempts;
};

void PrintTo(const Preemption &p, std::ostream *os) {
    *os << p.name;
}

class PreemptionTest : public ExceptionTest, public ::testing::WithParamInterface<Preemption> {};

// A lower priority byte is more urgent, so 0x40 preempts 0x80. The first handler loops on itself,
// so without preemption the second step just runs its branch and IPSR stays at 16. The byte 0x7F
// is stored as 0x40, which makes that row a tie.
TEST_P(PreemptionTest, OnlyAStrictlyHigherPriorityPreempts) {
    const Preemption &p = GetParam();
    code(0x300, {b(0)}); // the running handler
    start();
    enable(0, 0x300);
    enable(1, kHandler);
    store(kIpr, uint32_t(p.running) | uint32_t(p.arriving) << 8);
    core.setIrqLine(0, true);
    step();
    ASSERT_EQ(core.ipsr(), 16u);
    core.setIrqLine(1, true);
    step();
    EXPECT_EQ(core.ipsr(), p.preempts ? 17u : 16u) << p.name;
    if (p.preempts) {
        // This EXC_RETURN value means a return to Handler mode, as the preempted code was itself a
        // handler.
        EXPECT_EQ(core.reg(14), 0xFFFFFFF1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PreemptionTest,
                         ::testing::Values(Preemption{"higher", 0x80, 0x40, true},
                                           Preemption{"equal", 0x40, 0x40, false},
                                           Preemption{"lower", 0x40, 0x80, false},
                                           // only bits 7:6 are implemented
                                           Preemption{"same top bits", 0x40, 0x7F, false},
                                           Preemption{"highest", 0xC0, 0x00, true}),
                         [](const ::testing::TestParamInfo<Preemption> &info) {
                             return identifier(info.param.name);
                         });

TEST_F(ExceptionTest, TiesGoToTheLowerNumberAndTheOtherTailChains) {
    code(0x300, {bx(lr)});
    start();
    enable(4, 0x300);
    enable(5, kHandler);
    bus.writes.clear();
    // Raised in the opposite order to the expected one, so that order of arrival cannot explain
    // the result. Both lines drop again before the step, leaving latched requests that are each
    // served once.
    core.setIrqLine(5, true);
    core.setIrqLine(4, true);
    core.setIrqLine(5, false);
    core.setIrqLine(4, false);
    step();
    EXPECT_EQ(core.ipsr(), 20u);
    uint32_t sp = core.reg(13);
    EXPECT_EQ(step(), timing::kBranch + timing::kTailChain); // bx lr, straight into IRQ 5
    EXPECT_EQ(core.ipsr(), 21u);
    EXPECT_EQ(core.reg(13), sp); // no unstacking, no stacking
    EXPECT_EQ(core.reg(14), 0xFFFFFFF9);
    step();
    EXPECT_EQ(core.ipsr(), 0u);
    EXPECT_EQ(core.reg(15), kReset);
}

TEST_F(ExceptionTest, LineHeldHighPendsAgainAfterReturn) {
    start();
    enable(6);
    core.setIrqLine(6, true);
    step();
    EXPECT_FALSE(core.exceptionPending(22)); // active, not pending
    // The line is still high when the handler returns, so the core enters the same handler again
    // without unstacking.
    EXPECT_EQ(step(), timing::kBranch + timing::kTailChain);
    EXPECT_EQ(core.ipsr(), 22u);
    core.setIrqLine(6, false);
    step();
    EXPECT_EQ(core.ipsr(), 0u);
}

TEST_F(ExceptionTest, APulseIsLatchedUntilEnabled) {
    start();
    core.setIrqLine(7, true);
    core.setIrqLine(7, false);
    EXPECT_EQ(load(kIspr), 1u << 7);
    step();
    EXPECT_EQ(core.ipsr(), 0u); // not enabled yet
    // The STR that enables the interrupt still completes; the entry comes with the next step.
    enable(7);
    step();
    EXPECT_EQ(core.ipsr(), 23u);
}

TEST_F(ExceptionTest, PrimaskHoldsOffInterruptsButNotNmi) {
    code(kReset, {cpsid(), nop(), nop(), cpsie(), nop()});
    code(0x300, {b(0)});
    start();
    enable(0);
    vector(kNmi, 0x300);
    step();
    EXPECT_TRUE(core.primask());
    core.setIrqLine(0, true);
    // Executes a NOP: the interrupt is pending, but PRIMASK raises the execution priority to 0,
    // which blocks every configurable priority. NMI has a fixed negative priority and gets
    // through.
    step();
    EXPECT_EQ(core.ipsr(), 0u);
    store(kIcsr, 1u << 31); // NMIPENDSET
    step();
    EXPECT_EQ(core.ipsr(), unsigned(kNmi));
}

TEST_F(ExceptionTest, SvcTakesSvCallAfterTheInstruction) {
    code(kReset, {svc(5), nop()});
    code(0x300, {b(0)});
    vector(kSvCall, 0x300);
    start();
    // One step covers both the SVC and the entry it causes, and the SVC adds no cycles of its own.
    EXPECT_EQ(step(), timing::kExceptionEntry);
    EXPECT_EQ(core.ipsr(), unsigned(kSvCall));
    // Offset 24 in the frame is the return address, here the instruction after the 2-byte SVC.
    EXPECT_EQ(word(core.reg(13) + 24), kReset + 2);
}

// With PRIMASK set, SVCall has no priority to preempt with, and an SVC cannot wait as an interrupt
// can, so it becomes a HardFault.
TEST_F(ExceptionTest, SvcThatCannotBeTakenEscalatesToHardFault) {
    code(kReset, {cpsid(), svc(0)});
    start();
    step();
    step();
    EXPECT_EQ(core.ipsr(), unsigned(kHardFault));
}

TEST_F(ExceptionTest, PendSvAndPrioritiesFromShpr) {
    code(0x300, {b(0)});
    vector(kPendSv, 0x300);
    start();
    store(kShpr2, 0xC0000000); // SVCall lowest; PendSV stays at 0
    EXPECT_EQ(load(kShpr2), 0xC0000000);
    store(kIcsr, 1u << 28); // PENDSVSET
    step();
    EXPECT_EQ(core.ipsr(), unsigned(kPendSv));
}

// ---- faults ----

struct Fault {
    Instruction insn;
    uint32_t r1;
    uint32_t returnAddress; // stacked PC of the HardFault frame
    const char *why;
};

void PrintTo(const Fault &f, std::ostream *os) {
    *os << f.insn.text << ", " << f.why;
}

class FaultTest : public CoreTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultTest, TakesHardFaultWithTheFaultingAddress) {
    const Fault &f = GetParam();
    code(kReset, {f.insn});
    // Valid code at the target shows that the branch to an even address faults for its clear bit 0
    // and not for what lies there.
    code(0x400, {nop()});
    start();
    core.setReg(1, f.r1);
    // The HardFault vector leads to a branch to itself, so 40 cycles are enough to fault and
    // settle there with SP still at the frame.
    core.run(core.cycles() + 40);
    EXPECT_EQ(core.ipsr(), unsigned(kHardFault)) << f.insn.text << ": " << f.why;
    EXPECT_EQ(word(core.reg(13) + 24), f.returnAddress) << f.insn.text << ": " << f.why;
}

// Most rows stack the address of the instruction itself. In the last two the BX completes and
// execution at its target faults, so the frame holds the target instead.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultTest,
    ::testing::Values(Fault{udf(0), 0, kReset, "undefined"}, Fault{udfW(0), 0, kReset, "undefined"},
                      Fault{cbz(r0, 4), 0, kReset, "not ARMv6-M"},
                      Fault{itEq(), 0, kReset, "not ARMv6-M"},
                      Fault{pushW({r4, lr}), 0, kReset, "Thumb-2"},
                      Fault{bkpt(0), 0, kReset, "without a debugger"},
                      Fault{bxWithLowBits(r1, 1), 0x401, kReset, "unpredictable"},
                      Fault{pop({}), 0, kReset, "unpredictable"},
                      Fault{ldr(r0, r1), kSram + 2, kReset, "unaligned"},
                      Fault{strh(r0, r1), kSram + 1, kReset, "unaligned"},
                      Fault{ldr(r0, r1), 0x50000000, kReset, "unmapped"},
                      Fault{str(r0, r1), 0x10, kReset, "to flash"},
                      Fault{ldrb(r0, r1), kIser, kReset, "byte access to the SCS"},
                      Fault{bx(r1), 0x400, 0x400, "to an even address"},
                      Fault{bx(r1), kPeripheral | 1, kPeripheral, "fetch from a peripheral"}),
    [](const ::testing::TestParamInfo<Fault> &info) {
        return identifier(info.param.insn.text + " " + info.param.why);
    });

// A byte or halfword access to the System Control Space faults, and the note names it (code
// written for ARMv7-M sets NVIC priorities by byte); the register keeps its value. A debugger's
// access of that size is refused without a note.
TEST_F(CoreTest, SubwordAccessToTheScsFaultsWithANote) {
    struct Case {
        Instruction insn;
        uint32_t address;
        const char *note;
    };
    for (const Case &c : {Case{strb(r0, r1), kIpr + 1, "byte write to 0xE000E401 (NVIC_IPR0)"},
                          Case{strh(r0, r1), kIpr + 6, "halfword write to 0xE000E406 (NVIC_IPR1)"},
                          Case{ldrb(r0, r1), kIpr + 0x1F, "byte read of 0xE000E41F (NVIC_IPR7)"},
                          Case{ldrh(r0, r1), 0xE000ED22, "halfword read of 0xE000ED22 by"}}) {
        bus.notes.clear();
        code(kReset, {c.insn});
        start();
        core.setReg(0, 0xFFFFFFFF);
        core.setReg(1, c.address);
        core.run(core.cycles() + 40);
        EXPECT_EQ(core.ipsr(), unsigned(kHardFault)) << c.note;
        ASSERT_EQ(bus.notes.size(), 1u) << c.note;
        EXPECT_NE(bus.notes[0].find(c.note), std::string::npos) << bus.notes[0];
        EXPECT_NE(bus.notes[0].find("instruction at 0x00000100"), std::string::npos)
            << bus.notes[0];
        EXPECT_EQ(load(c.address & ~3u), 0u) << c.note;
        uint32_t value;
        EXPECT_FALSE(core.debugRead(c.address, 1, value));
        EXPECT_FALSE(core.debugWrite(c.address, 1, 0xFF));
        EXPECT_EQ(bus.notes.size(), 1u) << c.note;
    }
}

// A 32-bit instruction may end at the end of flash; one whose second half would lie beyond it
// faults.
TEST_F(CoreTest, WideInstructionAtTheEndOfFlash) {
    constexpr uint32_t kLast = 0xFFC;
    code(kLast, {bl(int32_t(kIdle) - int32_t(kLast))});
    start();
    core.setReg(15, kLast);
    step();
    EXPECT_EQ(core.reg(15), kIdle);
    EXPECT_EQ(core.reg(14), (kLast + 4) | 1);
    ASSERT_TRUE(core.debugWrite(kLast + 2, 2, bl(0).halfwords[0]));
    core.setReg(15, kLast + 2);
    step();
    EXPECT_EQ(core.ipsr(), unsigned(kHardFault));
    EXPECT_EQ(word(core.reg(13) + 24), kLast + 2);
}

TEST_F(CoreTest, FaultInHardFaultLocksUp) {
    code(kReset, {udf(0)});
    code(0x300, {udf(1)});
    vector(kHardFault, 0x300);
    start();
    Stop stop = core.run(100);
    // A fault inside HardFault has nothing left to escalate to, so the run ends well before its
    // limit and PC reads as the lockup address.
    EXPECT_EQ(stop.reason, StopReason::Lockup);
    EXPECT_TRUE(core.lockedUp());
    EXPECT_EQ(core.reg(15), 0xFFFFFFFEu);
}

TEST_F(CoreTest, HardFaultVectorWithoutThumbBitLocksUp) {
    code(kReset, {udf(0)});
    // Written with word() because vector() would set bit 0. That bit becomes the Thumb state, so
    // the handler's first instruction faults while HardFault is active.
    word(4 * kHardFault, 0x300); // bit 0 clear
    start();
    EXPECT_EQ(core.run(100).reason, StopReason::Lockup);
}

// ---- interrupt latency ----

// IRQLATENCY is a floor from the line's request to the first handler instruction; an entry
// that takes longer (a request the last instruction ran past, wait states, a tail-chain behind
// a return) keeps its own cost, and a set-pending by software is not held to it.
TEST_F(ExceptionTest, IrqLatencyIsAFloorFromTheRequest) {
    enum How { kLine, kRanPast, kTailChain, kSoftware };
    const struct {
        const char *what;
        unsigned latency, waits;
        How how;
        uint64_t cycles; // from the request to the handler's first instruction
    } cases[] = {
        {"no floor: the entry's 15", 0, 0, kLine, 15},
        {"the reset value 16 stretches it", 16, 0, kLine, 16},
        {"a request 3 cycles into the last instruction: 18, past 16", 16, 0, kRanPast, 18},
        {"a floor of 40 from that request", 40, 0, kRanPast, 40},
        {"the largest floor", 255, 0, kLine, 255},
        {"a wait state on the vector and on the handler: 17, past 16", 16, 1, kLine, 17},
        {"tail-chained behind BX LR: 2 and the chain's 6", 0, 0, kTailChain, 8},
        {"tail-chained under a floor of 40", 40, 0, kTailChain, 40},
        {"set pending by software: its own 15", 40, 0, kSoftware, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bus.setWaits(0, c.waits);
        core.setIrqLatency(c.latency);
        start();
        enable(0);
        enable(1);
        if (c.how == kTailChain) {
            core.setIrqLine(0, true);
            step();
            core.setIrqLine(0, false);
            ASSERT_EQ(core.reg(15), kHandler);
        }
        uint64_t request = core.cycles() - (c.how == kRanPast ? 3 : 0);
        if (c.how == kSoftware) {
            store(kIspr, 2);
            request = core.cycles();
        } else {
            core.setIrqLine(1, true, request);
        }
        for (unsigned i = 0; i < 4 && core.ipsr() != 17; ++i) {
            step();
        }
        ASSERT_EQ(core.ipsr(), 17u);
        EXPECT_EQ(core.cycles() - request, c.cycles);
        core.setIrqLine(1, false);
    }
}

// ---- sleep ----

TEST_F(ExceptionTest, WfiSleepsToTheLimitAndWakesForAnInterrupt) {
    code(kReset, {wfi(), nop()});
    start();
    enable(0);
    uint64_t before = core.instructions();
    EXPECT_EQ(core.run(1000).reason, StopReason::Limit);
    // The limit is an absolute cycle, and a sleeping core moves its clock right up to it without
    // counting instructions.
    EXPECT_EQ(core.cycles(), 1000u);
    EXPECT_TRUE(core.sleeping());
    EXPECT_EQ(core.instructions(), before + 1);
    core.setIrqLine(0, true);
    step();
    EXPECT_EQ(core.ipsr(), 16u);
    EXPECT_EQ(word(core.reg(13) + 24), kReset + 2);
}

TEST_F(ExceptionTest, WfiWakesForAMaskedInterruptWithoutTakingIt) {
    code(kReset, {cpsid(), wfi(), nop()});
    start();
    enable(0);
    core.run(core.cycles() + 100);
    ASSERT_TRUE(core.sleeping());
    core.setIrqLine(0, true);
    step();
    EXPECT_FALSE(core.sleeping());
    EXPECT_EQ(core.ipsr(), 0u);
    // CPSID, WFI and NOP take 2 bytes each: the step woke the core and ran the NOP, as PRIMASK
    // blocks the entry but not the wake-up.
    EXPECT_EQ(core.reg(15), kReset + 6);
}

// The core resumes the chip's wake-up time after the event that woke it. An interrupt's entry
// comes at the end of the wake-up time: its handler starts at the later of the wake-up's end
// and the entry's from the event, or at the IRQLATENCY floor; the entry's cycles are the
// handler's, the wake-up's are not. An interrupt already pending at WFI (masked, so that it is
// not taken first) wakes it without the wake-up time.
TEST_F(ExceptionTest, WakeUpTimeOverlapsTheEntry) {
    const struct {
        const char *what;
        uint64_t wakeup;
        unsigned latency;
        bool masked;     // PRIMASK set: WFI wakes without taking the interrupt
        bool beforeWfi;  // the line rises before WFI runs
        uint64_t cycles; // from the event to the handler, or to the end of the NOP after WFI
        uint64_t handler;
        uint32_t pc;
    } cases[] = {
        {"a wake-up longer than the entry", 40, 0, false, false, 40, 15, kHandler},
        {"a wake-up shorter than the entry: its 15", 5, 0, false, false, 15, 15, kHandler},
        {"IRQLATENCY beyond the wake-up: the entry from 5, held to 30", 20, 30, false, false, 30,
         25, kHandler},
        {"masked: the NOP after WFI, the wake-up time later", 40, 0, true, false, 41, 0,
         kReset + 6},
        {"masked and pending before WFI: WFI's 2 cycles, then the NOP after it", 40, 0, true, true,
         3, 0, kReset + 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        code(kReset, c.masked ? std::vector<Instruction>{cpsid(), wfi(), nop(), b(0)}
                              : std::vector<Instruction>{wfi(), nop(), b(0)});
        bus.wakeup = c.wakeup;
        core.setIrqLatency(c.latency);
        start();
        enable(0);
        if (c.masked) {
            step(); // CPSID
        }
        if (!c.beforeWfi) {
            core.run(core.cycles() + 100);
            ASSERT_TRUE(core.sleeping());
        }
        uint64_t event = core.cycles();
        core.setIrqLine(0, true, event);
        if (c.beforeWfi) {
            step();
            ASSERT_TRUE(core.sleeping());
        }
        uint64_t handlerBefore = core.handlerCycles(), instructions = core.instructions();
        for (unsigned i = 0; i < 100 && core.ipsr() == 0 && core.instructions() == instructions;
             ++i) {
            step(); // a cycle of the wake-up at a time, then the entry or the NOP
        }
        EXPECT_FALSE(core.sleeping());
        EXPECT_EQ(core.ipsr(), c.masked ? 0u : 16u);
        EXPECT_EQ(core.cycles() - event, c.cycles);
        EXPECT_EQ(core.handlerCycles() - handlerBefore, c.handler);
        EXPECT_EQ(core.reg(15), c.pc);
        core.setIrqLine(0, false);
    }
}

// What from outside would end a sleep: WFI wakes for an enabled interrupt with PRIMASK set too,
// WFE only for one it would take, for an event, and with SEVONPEND for any interrupt at all.
TEST_F(ExceptionTest, WakersOfEachSleep) {
    const struct {
        const char *what;
        bool wfe, primask, sevOnPend;
        uint32_t irqs;
    } rows[] = {
        {"WFI", false, false, false, 1u << 0},
        {"WFI with PRIMASK", false, true, false, 1u << 0},
        {"WFE", true, false, false, 1u << 0},
        {"WFE with PRIMASK", true, true, false, 0},
        {"WFE with SEVONPEND and PRIMASK", true, true, true, ~0u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        code(kReset, {r.primask ? cpsid() : nop(), r.wfe ? wfe() : wfi(), nop()});
        start();
        enable(0);
        if (r.sevOnPend)
            store(0xE000ED10, 1u << 4);
        core.run(core.cycles() + 100);
        ASSERT_TRUE(core.sleeping());
        armv6m::Core::Wakers w = core.wakers();
        EXPECT_EQ(w.irqs, r.irqs);
        EXPECT_TRUE(w.nmi);
        EXPECT_EQ(w.event, r.wfe);
    }
}

// With stop-on-sleep, run() returns as the core goes to sleep, at the cycle the bus saw it go.
TEST_F(CoreTest, StopOnSleepReturnsAtTheSleep) {
    code(kReset, {nop(), wfi(), nop()});
    start();
    core.setStopOnSleep(true);
    uint64_t before = core.cycles();
    EXPECT_EQ(core.run(before + 1000).reason, StopReason::Asleep);
    EXPECT_TRUE(core.sleeping());
    EXPECT_EQ(core.asleepSince(), before + 1);
    EXPECT_EQ(core.cycles(), before + 3) << "the WFI done, no time asleep yet";
    EXPECT_EQ(core.run(before + 1000).reason, StopReason::Limit);
    EXPECT_EQ(core.cycles(), before + 1000);
}

TEST_F(CoreTest, WfeConsumesAnEventInsteadOfSleeping) {
    code(kReset, {sev(), wfe(), wfe(), nop()});
    start();
    // SEV sets the event register, the first WFE clears it and goes on, and the second finds it
    // clear and sleeps.
    step();
    step();
    EXPECT_FALSE(core.sleeping());
    step();
    EXPECT_TRUE(core.sleeping());
}

// WFE sleeps until an event or an interrupt that is taken. With SCR.SEVONPEND an interrupt
// that becomes pending is an event too, enabled or not, masked or not; one that was pending
// already is not.
struct WfeCase {
    const char *name;
    bool sevOnPend = false, enabled = false, primask = false;
    bool pendedBefore = false; // pending before the WFE, then pended again while it sleeps
    bool bySoftware = false;   // pended through ISPR, not the line
    bool wakes = false, taken = false;
};

void PrintTo(const WfeCase &c, std::ostream *os) {
    *os << c.name;
}

class WfeTest : public ExceptionTest, public ::testing::WithParamInterface<WfeCase> {};

TEST_P(WfeTest, WakesForAnEventOrATakenInterrupt) {
    constexpr uint32_t kScr = 0xE000ED10, kSevOnPend = 1u << 4;
    const WfeCase &w = GetParam();
    code(kReset, {wfe(), nop(), wfe(), b(0)});
    start();
    if (w.enabled) {
        enable(0);
    }
    auto pend = [&] {
        if (w.bySoftware) {
            ASSERT_TRUE(core.debugWrite(kIspr, 4, 1));
        } else {
            core.setIrqLine(0, false);
            core.setIrqLine(0, true);
        }
    };
    if (w.pendedBefore) {
        pend();
    }
    store(kScr, w.sevOnPend ? kSevOnPend : 0);
    core.setPrimask(w.primask);
    core.run(core.cycles() + 10);
    ASSERT_TRUE(core.sleeping());
    pend();
    step();
    EXPECT_EQ(core.sleeping(), !w.wakes);
    EXPECT_EQ(core.sleepsUntilIrq(), !w.wakes) << "nothing within the core wakes it";
    EXPECT_EQ(core.ipsr(), w.taken ? 16u : 0u);
    EXPECT_EQ(core.reg(15), w.taken ? kHandler : w.wakes ? kReset + 4 : kReset + 2);
    if (w.wakes && !w.taken) {
        step();
        EXPECT_TRUE(core.sleeping()) << "the wake-up used the event up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, WfeTest,
    ::testing::Values(
        WfeCase{.name = "enabled", .enabled = true, .wakes = true, .taken = true},
        WfeCase{.name = "disabled"}, WfeCase{.name = "disabled_by_software", .bySoftware = true},
        WfeCase{.name = "masked", .enabled = true, .primask = true},
        WfeCase{.name = "disabled_sevonpend", .sevOnPend = true, .wakes = true},
        WfeCase{.name = "disabled_sevonpend_by_software",
                .sevOnPend = true,
                .bySoftware = true,
                .wakes = true},
        WfeCase{.name = "masked_sevonpend",
                .sevOnPend = true,
                .enabled = true,
                .primask = true,
                .wakes = true},
        WfeCase{.name = "already_pending_sevonpend", .sevOnPend = true, .pendedBefore = true},
        WfeCase{.name = "already_pending_sevonpend_by_software",
                .sevOnPend = true,
                .pendedBefore = true,
                .bySoftware = true}),
    [](const auto &info) { return std::string(info.param.name); });

// The bus hears each sleep with SCR.SLEEPDEEP and each wake-up. While the chip holds the clock,
// a pending interrupt does not wake the core and SysTick does not count; RXEV ends a WFE.
TEST_F(ExceptionTest, DeepSleepClockStopAndRxev) {
    code(kReset, {wfi(), wfe(), nop()});
    start();
    enable(0);
    store(0xE000ED10, 4); // SCR.SLEEPDEEP
    store(kSystRvr, 999);
    // Without its interrupt SysTick cannot pend anything, so its wraps do not end the sleep.
    store(kSystCsr, 5); // enabled, no interrupt
    uint32_t count = load(0xE000E018);
    uint64_t counted = core.cycles();
    core.run(core.cycles() + 10);
    ASSERT_TRUE(core.sleeping());
    // Each pair tells whether the core sleeps and whether the sleep is deep.
    EXPECT_EQ(bus.sleeps, (std::vector<std::pair<bool, bool>>{{true, true}}));
    core.setClockRunning(false);
    uint64_t stopped = core.cycles();
    core.setIrqLine(0, true);
    EXPECT_TRUE(core.sleepsUntilIrq());
    core.run(stopped + 500);
    EXPECT_TRUE(core.sleeping());
    EXPECT_EQ(core.ipsr(), 0u);
    core.setClockRunning(true);
    step();
    EXPECT_EQ(core.ipsr(), 16u);
    EXPECT_EQ(bus.sleeps.back(), std::make_pair(false, false));
    uint32_t now = load(0xE000E018);
    // Leaves out the 500 cycles that passed with the clock stopped.
    uint64_t running = core.cycles() - counted - 500;
    // The count falls modulo 1000, and adding 1000 first keeps the unsigned difference from going
    // below zero: a count of 10 after 30 running cycles gives (10 + 1000 - 30) % 1000 = 980. The
    // tolerance covers the cycles between a load's sampling of the counter and its end.
    EXPECT_NEAR(double(now), double((count + 1000 - running % 1000) % 1000), 4)
        << "SysTick stood for the 500 cycles";
    core.setIrqLine(0, false);
    core.reset();
    core.setReg(15, kReset + 2); // the WFE
    step();
    ASSERT_TRUE(core.sleeping());
    core.receiveEvent();
    step();
    EXPECT_FALSE(core.sleeping());
}

// Asleep with SysTick's interrupt to come, the core will wake on its own; without it, only an
// interrupt from outside can wake it.
TEST_F(ExceptionTest, SysTickInterruptToComeIsAWakeUp) {
    code(kReset, {wfi(), nop()});
    start();
    store(kSystRvr, 999);
    store(kSystCsr, 7); // enabled, interrupt, core clock
    core.run(core.cycles() + 10);
    ASSERT_TRUE(core.sleeping());
    EXPECT_FALSE(core.sleepsUntilIrq());
    ASSERT_TRUE(core.debugWrite(kSystCsr, 4, 5)); // no interrupt
    EXPECT_TRUE(core.sleepsUntilIrq());
}

// ---- the System Control Space ----

TEST_F(CoreTest, ScsRegistersReadBack) {
    code(kReset, {cpsid()}); // so that a pending interrupt stays pending
    start();
    step();
    store(kIser, 0x00000C01);
    store(0xE000E180, 0x00000001); // ICER
    // 0xC01 with bit 0 cleared leaves IRQ 10 and 11 enabled.
    EXPECT_EQ(load(kIser), 0x00000C00u);
    store(kIpr + 8, 0xFFFFFFFF);
    EXPECT_EQ(load(kIpr + 8), 0xC0C0C0C0u);
    EXPECT_EQ(load(0xE000ED14), 0x208u);          // CCR: STKALIGN, UNALIGN_TRP
    // The lowest four bits hold the patch revision, which the test leaves open.
    EXPECT_EQ(load(0xE000ED00) >> 4, 0x410CC60u); // CPUID: Cortex-M0+
    core.setIrqLine(11, true);
    EXPECT_EQ((load(kIcsr) >> 12) & 0x1FF, 27u); // VECTPENDING: IRQ 11, enabled
    store(0xE000E180, 1u << 11);
    // IRQ 11 is still pending here; disabling it takes it out of VECTPENDING.
    EXPECT_EQ((load(kIcsr) >> 12) & 0x1FF, 0u); // disabled ones do not count
}

// An image written into flash behind the core's back runs from the next reset, nothing of the
// code that ran before it kept.
TEST_F(CoreTest, ResetRunsTheImageLoadedBeforeIt) {
    code(kReset, {movs(r0, 1), movs(r1, 2), b(0)});
    start();
    core.run(100);
    ASSERT_EQ(core.reg(1), 2u);
    code(kReset, {movs(r0, 5), movs(r1, 6), b(0)});
    start();
    core.run(core.cycles() + 100);
    EXPECT_EQ(core.reg(0), 5u);
    EXPECT_EQ(core.reg(1), 6u);
}

TEST_F(CoreTest, SysResetReqNeedsTheKey) {
    start();
    store(kAircr, 0x00000004);
    EXPECT_EQ(bus.resetRequests, 0u);
    store(kAircr, 0x05FA0004);
    EXPECT_EQ(bus.resetRequests, 1u);
}

TEST_F(CoreTest, SysTickInterruptsEveryReloadPlusOneCycles) {
    code(kReset, {b(0)});
    code(0x300, {bx(lr)});
    vector(kSysTick, 0x300);
    start();
    store(kSystRvr, 99);
    uint64_t enabled = core.cycles();
    store(kSystCsr, 7); // enable, interrupt, processor clock
    // The counter starts at 0, so its first wrap comes a full period of 99 + 1 cycles after the
    // enabling write. The run ends on that very cycle, and the next step takes the interrupt.
    core.run(enabled + 100);
    EXPECT_EQ(core.ipsr(), 0u);
    step();
    EXPECT_EQ(core.ipsr(), unsigned(kSysTick));
    EXPECT_EQ(core.cycles(), enabled + 100 + timing::kExceptionEntry);
    EXPECT_EQ(load(kSystCsr) >> 16 & 1, 1u); // COUNTFLAG, cleared by the read
    EXPECT_EQ(load(kSystCsr) >> 16 & 1, 0u);
}

// ---- run control and statistics ----

TEST_F(ExceptionTest, SelfBranchStopsWithTheHandlerItLoopsIn) {
    start();
    vector(16 + 9, kIdle);
    store(kIser, 1u << 9);
    core.setStopOnSelfBranch(true);
    core.setIrqLine(9, true);
    Stop stop = core.run(core.cycles() + 1000);
    EXPECT_EQ(stop.reason, StopReason::SelfBranch);
    // The stop reports the loop's address together with the exception it runs in, 16 + 9 = 25.
    EXPECT_EQ(stop.pc, kIdle);
    EXPECT_TRUE(stop.handler);
    EXPECT_EQ(stop.exception, 25u);
}

TEST_F(CoreTest, SelfBranchStopAppliesToALoopAlreadyRunning) {
    code(kReset, {b(0)});
    start();
    EXPECT_EQ(core.run(100).reason, StopReason::Limit);
    core.setStopOnSelfBranch(true);
    Stop stop = core.run(200);
    EXPECT_EQ(stop.reason, StopReason::SelfBranch);
    EXPECT_EQ(stop.pc, kReset);
}

TEST_F(ExceptionTest, StatisticsCountHandlerCyclesAndTheLowestStack) {
    code(kHandler, {nop(), bx(lr)});
    start();
    enable(0);
    core.setIrqLine(0, true);
    step();
    core.setIrqLine(0, false);
    step();
    step();
    // Entry and return count towards the handler, next to its NOP and BX; the stores that enable()
    // ran in Thread mode do not.
    EXPECT_EQ(core.handlerCycles(),
              timing::kExceptionEntry + 1 + timing::kBranch + timing::kExceptionReturn);
    // The low mark stays at the bottom of the frame although SP has gone back up.
    EXPECT_EQ(core.lowestSp(), kStackTop - 32);
}

TEST_F(CoreTest, LimitRunFromABusAccessEndsTheRunAtTheNextBoundary) {
    code(kReset, {ldr(r0, r1), nop(), nop(), nop()});
    start();
    // Lies beyond the 0x1000 bytes of peripheral memory, so the access reaches deviceRead.
    core.setReg(1, 0x40008000);
    bus.deviceRead = [this](uint32_t, unsigned, uint32_t &value) {
        value = 0x1234;
        core.limitRun(core.cycles()); // the chip's schedule moved up
        return true;
    };
    uint64_t before = core.cycles();
    EXPECT_EQ(core.run(before + 100).reason, StopReason::Limit);
    // The load finishes with its 2 cycles and its result in r0, and the lowered limit keeps the
    // NOPs from running.
    EXPECT_EQ(core.cycles(), before + 2);
    EXPECT_EQ(core.reg(0), 0x1234u);
}

} // namespace
} // namespace armv6m::test
