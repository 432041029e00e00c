// The exception model where a slip would give plainly wrong answers: the checks of exception
// return, the xPSR views of MRS, SysTick's period, the system handler priority bytes, and BL's
// long offsets.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kIcsr = 0xE000ED04, kShpr2 = 0xE000ED1C, kShpr3 = 0xE000ED20;
constexpr uint32_t kSystCsr = 0xE000E010, kSystRvr = 0xE000E014, kSystCvr = 0xE000E018;
constexpr uint32_t kIser = 0xE000E100, kIspr = 0xE000E200;
constexpr uint32_t kHandler = 0x200, kOther = 0x300, kFaultHandler = 0x380;

class ExceptionModel : public CoreTest {
  protected:
    ExceptionModel() {
        code(kReset, {nop(), nop(), nop(), nop(), b(0)});
        code(kFaultHandler, {b(0)});
        vector(kHardFault, kFaultHandler);
    }
    // Runs until the core is in `exception` or `limit` instructions have run.
    bool reach(unsigned exception, unsigned limit = 200) {
        for (unsigned i = 0; i < limit && core.ipsr() != exception; ++i) {
            step();
        }
        return core.ipsr() == exception;
    }
};

// A handler rewrites the stacked xPSR's exception number, or returns with EXC_RETURN for the
// other mode: the frame no longer fits the mode returned to, and the return faults.
struct ReturnCase {
    const char *name;
    uint32_t stackedIpsr; // written into the frame's xPSR (with T set)
    uint32_t excReturn;
    bool faults;
};

void PrintTo(const ReturnCase &c, std::ostream *os) {
    *os << c.name;
}

class ExceptionReturn : public ExceptionModel, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ExceptionReturn, ChecksTheFrameAgainstTheMode) {
    const ReturnCase &c = GetParam();
    code(kHandler, {bx(lr)});
    vector(16, kHandler);
    start();
    store(kIser, 1);
    store(kIspr, 1);
    ASSERT_TRUE(reach(16));
    word(core.reg(13) + 28, 0x01000000 | c.stackedIpsr);
    core.setReg(14, c.excReturn);
    step();
    if (c.faults) {
        EXPECT_EQ(core.ipsr(), unsigned(kHardFault));
        EXPECT_EQ(core.reg(15), kFaultHandler);
    } else {
        EXPECT_EQ(core.ipsr(), 0u);
        EXPECT_GE(core.reg(15), kReset);
        EXPECT_LT(core.reg(15), kReset + 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ExceptionReturn,
    ::testing::Values(ReturnCase{"thread_frame_to_thread", 0, 0xFFFFFFF9, false},
                      ReturnCase{"handler_number_to_thread", 16, 0xFFFFFFF9, true},
                      ReturnCase{"thread_frame_to_handler", 0, 0xFFFFFFF1, true},
                      ReturnCase{"reserved_exc_return", 0, 0xFFFFFFF5, true}),
    [](const auto &info) { return std::string(info.param.name); });

// MRS with each xPSR view: APSR holds the flags (31:28), IPSR the exception number (5:0), and
// the EPSR bits (T) read as zero.
TEST_F(ExceptionModel, MrsGivesEachXpsrView) {
    const uint32_t flags = 0xA0000000; // N and C
    const struct {
        Special view;
        uint32_t expected;
    } views[] = {
        {Special::apsr, flags},      {Special::iapsr, flags | 16}, {Special::eapsr, flags},
        {Special::xpsr, flags | 16}, {Special::ipsr, 16},          {Special::epsr, 0},
        {Special::iepsr, 16},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(int(v.view));
        code(kHandler, {mrs(r4, v.view), b(0)});
        vector(16, kHandler);
        start();
        core.setXpsr(flags | 0x01000000);
        store(kIser, 1);
        store(kIspr, 1);
        ASSERT_TRUE(reach(16));
        core.setXpsr(flags | 0x01000000); // the flags as the handler sees them
        step();
        EXPECT_EQ(core.reg(4), v.expected);
    }
}

// SysTick's two clocks: the core clock (CLKSOURCE set) and the reference, every second cycle.
struct SysTickSource {
    const char *name;
    uint32_t clkSource; // SYST_CSR bit 2
    uint64_t cyclesPerTick;
};

void PrintTo(const SysTickSource &s, std::ostream *os) {
    *os << s.name;
}

class SysTickClock : public ExceptionModel, public ::testing::WithParamInterface<SysTickSource> {};

// SysTick wraps every RELOAD + 1 ticks, every period alike. The core sleeps between wraps, so
// each interrupt is taken at its wrap's cycle.
TEST_P(SysTickClock, PeriodIsReloadPlusOneTicks) {
    code(kReset, {wfi(), b(-2)});
    code(kHandler, {bx(lr)});
    vector(kSysTick, kHandler);
    start();
    store(kSystRvr, 499);
    store(kSystCsr, 3 | GetParam().clkSource);
    std::vector<uint64_t> entries;
    while (entries.size() < 4) {
        step();
        if (core.ipsr() == kSysTick && core.reg(15) == kHandler) {
            entries.push_back(core.cycles() - timing::kExceptionEntry);
            step(); // into the handler's bx
        }
    }
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i] - entries[i - 1], 500 * GetParam().cyclesPerTick) << "period " << i;
}

// SYST_CVR read by the core counts down through 0 to RELOAD at every wrap, whether or not a wrap
// pends the interrupt: with TICKINT clear nothing but the read brings the counter up to date. The
// program reads it over and over, many wraps within one run; the debugger's read agrees.
TEST_P(SysTickClock, CurrentValueStaysWithinReloadAcrossWraps) {
    code(kReset, {ldr(r1, r0), b(-4)});
    start();
    constexpr uint32_t kReload = 99;
    store(kSystRvr, kReload);
    uint64_t started = core.cycles(); // of the write that starts it from 0
    store(kSystCsr, 1 | GetParam().clkSource); // no interrupt
    core.setReg(0, kSystCvr);
    for (uint64_t cycles : {50u, 1000u, 12345u}) {
        core.run(core.cycles() + cycles);
        EXPECT_LE(core.reg(1), kReload) << "after " << cycles << " more cycles";
        uint32_t seen = 0;
        ASSERT_TRUE(core.debugRead(kSystCvr, 4, seen));
        uint64_t ticks = (core.cycles() - started) / GetParam().cyclesPerTick;
        EXPECT_EQ((seen + ticks) % (kReload + 1), 0u) << "after " << ticks << " ticks";
    }
}

// A reload of 0 stops the counter at 0 at its next wrap; a reload written later starts it again
// from 0, as the enabled counter reloads at every tick.
TEST_P(SysTickClock, ReloadWrittenAfterZeroStartsTheCounterAgain) {
    code(kReset, {b(0)});
    code(kHandler, {b(0)});
    vector(kSysTick, kHandler);
    start();
    store(kSystCsr, 3 | GetParam().clkSource);
    core.run(core.cycles() + 500);
    EXPECT_EQ(load(kSystCvr), 0u);
    EXPECT_EQ(core.ipsr(), 0u) << "counting from 0 pends nothing";
    uint64_t written = core.cycles();
    store(kSystRvr, 49);
    core.run(written + 50 * GetParam().cyclesPerTick + timing::kExceptionEntry + 40);
    EXPECT_EQ(core.ipsr(), unsigned(kSysTick));
}

INSTANTIATE_TEST_SUITE_P(Sources, SysTickClock,
                         ::testing::Values(SysTickSource{"core_clock", 4, 1},
                                           SysTickSource{"reference_clock", 0, 2}));

// SYST_CALIB reads the calibration inputs the chip drives: NOREF, SKEW and TENMS.
TEST_F(ExceptionModel, SysTickCalibrationComesFromTheChip) {
    start();
    for (auto [in, calib] :
         {std::pair{0x0000000u, 0x00000000u}, std::pair{0x2000000u, 0x80000000u},
          std::pair{0x1000000u, 0x40000000u}, std::pair{0x0FFFFFFu, 0x00FFFFFFu}}) {
        bus.sysTickCalibrationInputs = in;
        EXPECT_EQ(load(0xE000E01C), calib) << std::hex << "inputs 0x" << in;
    }
}

// SHPR2 bits 31:24 are SVCall's priority, SHPR3 bits 23:16 PendSV's and 31:24 SysTick's. A
// pending exception preempts a running one only with a strictly higher (lower number) priority.
struct PriorityCase {
    const char *name;
    uint32_t shpr3;
    bool sysTickPreemptsPendSv;
};

void PrintTo(const PriorityCase &c, std::ostream *os) {
    *os << c.name;
}

class SystemPriorities : public ExceptionModel,
                         public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(SystemPriorities, PreemptionFollowsTheirBytes) {
    code(kHandler, {b(0)});
    code(kOther, {b(0)});
    vector(kPendSv, kHandler);
    vector(kSysTick, kOther);
    start();
    store(kShpr3, GetParam().shpr3);
    EXPECT_EQ(load(kShpr3), GetParam().shpr3 & 0xC0C00000) << "two priority bits per byte";
    store(kIcsr, 1u << 28); // PENDSVSET
    ASSERT_TRUE(reach(kPendSv));
    store(kIcsr, 1u << 26); // PENDSTSET, from inside PendSV's handler
    EXPECT_EQ(reach(kSysTick, 20), GetParam().sysTickPreemptsPendSv);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SystemPriorities,
    ::testing::Values(PriorityCase{"systick_higher", 0x40C00000, true},
                      PriorityCase{"pendsv_higher", 0xC0400000, false},
                      PriorityCase{"equal", 0x80800000, false},
                      // low bits of each byte are not implemented: 0x3F reads as 0
                      PriorityCase{"systick_0_pendsv_3", 0x3FFF0000, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExceptionModel, SvCallPriorityIsTheTopByteOfShpr2) {
    store(kShpr2, 0x80FFFFFF);
    EXPECT_EQ(load(kShpr2), 0x80000000u);
}

// BL's offset is S:I1:I2:imm10:imm11:0 with I1 = NOT(J1 XOR S), I2 = NOT(J2 XOR S): both signs
// with every I1/I2 pair, and the ends of the range.
TEST_F(ExceptionModel, BlReachesEveryOffsetShape) {
    // The encoded offset is from the instruction's address + 4.
    const int32_t encoded[] = {
        0x000000,   0x400000,  0x800000,  0xC00000,  0xFFFFFE, // S 0: I1 I2 00, 01, 10, 11, the end
        -0x1000000, -0xC00000, -0x800000, -0x400000, -2,       // S 1: 00, 01, 10, 11, 11
    };
    for (int32_t e : encoded) {
        int32_t offset = e + 4;
        SCOPED_TRACE(offset);
        code(kReset, {bl(offset)});
        start();
        step();
        EXPECT_EQ(core.reg(15), uint32_t(kReset + offset));
        EXPECT_EQ(core.reg(14), uint32_t(kReset + 4) | 1);
    }
}

} // namespace
} // namespace armv6m::test
