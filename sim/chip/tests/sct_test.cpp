#include "chip_fixture.h"

#include <algorithm>
#include <cmath>

namespace lpc810sim {
namespace {

constexpr uint32_t I2C = 0x40050000, SCT = 0x50004000;
constexpr uint32_t CONFIG = SCT, CTRL = SCT + 0x004, LIMIT = SCT + 0x008, HALT = SCT + 0x00C,
                   STOP = SCT + 0x010, START = SCT + 0x014, COUNT = SCT + 0x040,
                   STATE = SCT + 0x044, INPUT = SCT + 0x048, REGMODE = SCT + 0x04C,
                   OUTPUT = SCT + 0x050, OUTPUTDIRCTRL = SCT + 0x054, RES = SCT + 0x058,
                   EVEN = SCT + 0x0F0, EVFLAG = SCT + 0x0F4, CONEN = SCT + 0x0F8,
                   CONFLAG = SCT + 0x0FC;
constexpr uint32_t MATCH(unsigned n) {
    return SCT + 0x100 + 4 * n;
}
constexpr uint32_t MATCHREL(unsigned n) {
    return SCT + 0x200 + 4 * n;
}
constexpr uint32_t EV_STATE(unsigned n) {
    return SCT + 0x300 + 8 * n;
}
constexpr uint32_t EV_CTRL(unsigned n) {
    return SCT + 0x304 + 8 * n;
}
constexpr uint32_t OUT_SET(unsigned n) {
    return SCT + 0x500 + 8 * n;
}
constexpr uint32_t OUT_CLR(unsigned n) {
    return SCT + 0x504 + 8 * n;
}
constexpr uint32_t CAP(unsigned n) {
    return MATCH(n);
}
constexpr uint32_t CAPCTRL(unsigned n) {
    return MATCHREL(n);
}
constexpr uint32_t kClocks = (1u << 5) | (1u << 8); // I2C, SCT

// CONFIG, CTRL and EV_CTRL fields.
constexpr uint32_t UNIFY = 1u << 0, AUTOLIMIT_L = 1u << 17;
constexpr uint32_t DOWN_L = 1u << 0, HALT_L = 1u << 2, BIDIR_L = 1u << 4, HALT_H = 1u << 18;
constexpr uint32_t PRE_L(uint32_t pre) {
    return pre << 5;
}
constexpr uint32_t PRE_H(uint32_t pre) {
    return pre << 21;
}
constexpr uint32_t HEVENT = 1u << 4, OUTSEL = 1u << 5, STATELD = 1u << 14;
constexpr uint32_t IOSEL(uint32_t n) {
    return n << 6;
}
constexpr uint32_t IOCOND_LOW = 0, IOCOND_RISE = 1u << 10, IOCOND_FALL = 2u << 10,
                   IOCOND_HIGH = 3u << 10;
constexpr uint32_t COMB_OR = 0, COMB_MATCH = 1u << 12, COMB_IO = 2u << 12;
constexpr uint32_t STATEV(uint32_t s) {
    return s << 15;
}
constexpr uint32_t DIR_UP = 1u << 21, DIR_DOWN = 2u << 21;

constexpr double kHz = 12e6; // the IRC after reset

// The chip with the SCT clocked, CTOUT_0 on PIO0_0, CTOUT_1 on PIO0_1 and CTIN_0 on PIO0_4; every
// change of those pads is kept with its cycle.
struct SctTest : ChipTest {
    struct Edge {
        unsigned pin;
        bool level;
        uint64_t cycle;
        bool operator==(const Edge &) const = default;
        friend void PrintTo(const Edge &e, std::ostream *os) {
            *os << "PIO0_" << e.pin << (e.level ? " high" : " low") << " at " << e.cycle;
        }
    };
    std::vector<Edge> edges;

    SctTest() {
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | kClocks);
        wr(PINASSIGN0 + 0x14, 0x04FFFFFF); // CTIN_0 on PIO0_4
        wr(PINASSIGN0 + 0x18, 0x00FFFFFF); // CTOUT_0 on PIO0_0
        wr(PINASSIGN0 + 0x1C, 0xFFFFFF01); // CTOUT_1 on PIO0_1
        chip.pins().onChange([this](const PinChange &c) {
            edges.push_back({c.pin, c.level, uint64_t(std::llround(c.seconds * kHz))});
        });
    }
    // The outside drives PIO0_4 (CTIN_0) at `cycle`.
    void drive(bool level, uint64_t cycle) {
        at(cycle);
        chip.pins().drive(4, level, double(cycle) / kHz);
    }
    std::vector<Edge> on(unsigned pin) const {
        std::vector<Edge> out;
        for (const Edge &e : edges)
            if (e.pin == pin)
                out.push_back(e);
        return out;
    }
    // Edge-aligned PWM on CTOUT_0: event 0 at match 0 (the limit) sets it, event 1 at match 1
    // clears it.
    void pwm(uint32_t period, uint32_t clearAt) {
        wr(CONFIG, UNIFY | AUTOLIMIT_L);
        wr(MATCH(0), period);
        wr(MATCHREL(0), period);
        wr(MATCH(1), clearAt);
        wr(MATCHREL(1), clearAt);
        wr(EV_STATE(0), 1);
        wr(EV_CTRL(0), COMB_MATCH | 0);
        wr(EV_STATE(1), 1);
        wr(EV_CTRL(1), COMB_MATCH | 1);
        wr(OUT_SET(0), 1u << 0);
        wr(OUT_CLR(0), 1u << 1);
    }
};

// Each register from reset: its reset value, what it reads after all ones are written, then
// after all zeros. R/W bits follow the writes, read-only bits keep their value, W1C bits clear
// on a 1 and stay clear. CTRL's CLRCTR reads 0, and STOP stays 0 while HALT is set.
TEST(SctRegisters, HoldTheirResetValuesAndTakeWritesByTheirAccessType) {
    expectAccessTypes(
        {
            {SCT + 0x000, "SCT.CONFIG", 0x1E00, 0x61FFF, 0},
            {SCT + 0x004, "SCT.CTRL", 0x00040004, 0x1FF51FF5, 0},
            {SCT + 0x008, "SCT.LIMIT", 0, 0x003F003F, 0},
            {SCT + 0x00C, "SCT.HALT", 0, 0x003F003F, 0},
            {SCT + 0x010, "SCT.STOP", 0, 0x003F003F, 0},
            {SCT + 0x014, "SCT.START", 0, 0x003F003F, 0},
            {SCT + 0x040, "SCT.COUNT", 0, 0xFFFFFFFF, 0},
            {SCT + 0x044, "SCT.STATE", 0, 0x001F001F, 0},
            {SCT + 0x048, "SCT.INPUT", 0, 0, 0},
            {SCT + 0x04C, "SCT.REGMODE", 0, 0x001F001F, 0},
            {SCT + 0x050, "SCT.OUTPUT", 0, 0xF, 0},
            {SCT + 0x054, "SCT.OUTPUTDIRCTRL", 0, 0xFF, 0},
            {SCT + 0x058, "SCT.RES", 0, 0xFF, 0},
            {SCT + 0x0F0, "SCT.EVEN", 0, 0x3F, 0},
            {SCT + 0x0F4, "SCT.EVFLAG", 0, 0, 0},
            {SCT + 0x0F8, "SCT.CONEN", 0, 0xF, 0},
            {SCT + 0x0FC, "SCT.CONFLAG", 0, 0, 0},
            {SCT + 0x100, "SCT.MATCH0", 0, 0xFFFFFFFF, 0},
            {SCT + 0x110, "SCT.MATCH4", 0, 0xFFFFFFFF, 0},
            {SCT + 0x210, "SCT.MATCHREL4", 0, 0xFFFFFFFF, 0},
            {SCT + 0x300, "SCT.EV_STATE0", 0, 0x3, 0},
            {SCT + 0x32C, "SCT.EV_CTRL5", 0, 0x7FFFFF, 0},
            {SCT + 0x518, "SCT.OUT_SET3", 0, 0x3F, 0},
            {SCT + 0x51C, "SCT.OUT_CLR3", 0, 0x3F, 0},
        },
        kClocks);
}

// In capture mode the shared addresses are CAPn and CAPCTRLn, half by half without UNIFY.
TEST_F(SctTest, RegmodeTurnsMatchRegistersIntoCaptureRegistersHalfByHalf) {
    wr(MATCH(2), 0x12345678);
    wr(MATCHREL(2), 0x9ABCDEF0);
    wr(REGMODE, 1u << 2); // L half of register 2 captures
    EXPECT_EQ(rd(CAP(2)), 0x12340000u);
    wr(CAPCTRL(2), 0xFFFFFFFF);
    EXPECT_EQ(rd(CAPCTRL(2)), 0xFFFF003Fu) << "CAPCON_L beside RELOAD2_H";
    wr(REGMODE, 0);
    EXPECT_EQ(rd(MATCH(2)), 0x12345678u);
    EXPECT_EQ(rd(MATCHREL(2)), 0xFFFFDEF0u);
}

// Gaps between the registers answer as such.
TEST_F(SctTest, OffsetsWithoutARegisterAreNoted) {
    EXPECT_EQ(rd(SCT + 0x530), 0u); // behind OUT3_CLR
    wr(I2C + 0x1C, 5);
    EXPECT_EQ(chip.registerName(I2C + 0x1C), "I2C.?");
    unsigned gaps = 0;
    for (const std::string &n : notes)
        gaps += n.find("no register at") != std::string::npos;
    EXPECT_EQ(gaps, 2u);
}

TEST_F(SctTest, ClockGateAndResetLineAsForTheOtherBlocks) {
    const struct {
        uint32_t address;
        unsigned gate, line;
        uint32_t reset;
    } blocks[] = {
        {I2C + 0x24, 5, 6, 0x77},
        {SCT + 0x000, 8, 8, 0x1E00},
    };
    for (const auto &b : blocks) {
        SCOPED_TRACE(chip.registerName(b.address));
        wr(b.address, 0x12);
        EXPECT_EQ(rd(b.address), 0x12u);
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << b.line));
        EXPECT_EQ(rd(b.address), 0u) << "held in reset";
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << b.line));
        EXPECT_EQ(rd(b.address), b.reset) << "after the pulse";
        wr(b.address, 0x12);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << b.gate));
        EXPECT_EQ(rd(b.address), 0u) << "clock off";
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << b.gate));
        EXPECT_EQ(rd(b.address), 0x12u) << "clock on again";
    }
}

// The counter stands while the clock is off and goes on from there.
TEST_F(SctTest, CounterStandsWhileItsClockIsOff) {
    wr(CONFIG, UNIFY);
    at(100);
    wr(CTRL, 0);
    at(150);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 8));
    at(1000);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 8));
    at(1010);
    EXPECT_EQ(rd(COUNT), 60u);
}

// Edge-aligned PWM: the period is (MATCH0 + 1) counter ticks of PRE + 1 cycles, the output high
// from the tick at the limit through the tick at MATCH1, the first limit MATCH0 + 1 ticks after
// the start.
TEST_F(SctTest, PwmPeriodAndDutyInCycles) {
    const struct {
        uint32_t pre, period, clearAt;
    } cases[] = {{0, 99, 29}, {0, 9, 0}, {3, 49, 10}, {255, 3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "PRE " << c.pre << " MATCH0 " << c.period);
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 8));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 8));
        edges.clear();
        pwm(c.period, c.clearAt);
        uint64_t start = now();
        wr(CTRL, PRE_L(c.pre));
        uint64_t tick = c.pre + 1, period = (c.period + 1) * tick;
        uint64_t end = start + 3 * period + 1;
        at(end);
        uint64_t high = (c.clearAt + 1) * tick;
        std::vector<Edge> want;
        for (uint64_t set = start + period; set <= end; set += period) {
            want.push_back({0, true, set});
            if (set + high <= end)
                want.push_back({0, false, set + high});
        }
        EXPECT_EQ(on(0), want);
    }
}

// Two 16-bit counters with their own prescalers, each with its PWM on its output.
TEST_F(SctTest, SplitCountersRunOnTheirOwn) {
    wr(CONFIG, AUTOLIMIT_L | (1u << 18)); // AUTOLIMIT_L, AUTOLIMIT_H
    wr(MATCH(0), (9u << 16) | 19);        // H limit 9, L limit 19
    wr(MATCHREL(0), (9u << 16) | 19);
    wr(EV_STATE(0), 1);
    wr(EV_CTRL(0), COMB_MATCH | 0);
    wr(EV_STATE(1), 1);
    wr(EV_CTRL(1), COMB_MATCH | HEVENT | 0);
    wr(OUT_SET(0), 1u << 0);
    wr(OUT_CLR(0), 1u << 0);
    wr(RES, 3); // output 0 toggles on its set and clear together
    wr(OUT_SET(1), 1u << 1);
    wr(CTRL, PRE_L(0) | PRE_H(1));
    uint64_t start = now();
    at(start + 100);
    // L toggles every 20 cycles; H sets output 1 once, after 10 ticks of 2 cycles.
    std::vector<Edge> out0 = on(0);
    ASSERT_EQ(out0.size(), 5u);
    for (unsigned i = 0; i < out0.size(); ++i)
        EXPECT_EQ(out0[i], (Edge{0, i % 2 == 0, start + 20 * (i + 1)}));
    EXPECT_EQ(on(1), (std::vector<Edge>{{1, true, start + 20}}));
    EXPECT_EQ(rd(COUNT) >> 16, (100 / 2) % 10);
}

// BIDIR counts 0..MATCH0..1 and again: a period of 2 * MATCH0 ticks. One event at MATCH1 sets
// the output counting up and, with OUTPUTDIRCTRL, clears it counting down: centre-aligned PWM.
TEST_F(SctTest, UpDownCountingWithDirectionQualifiedOutput) {
    wr(CONFIG, UNIFY | AUTOLIMIT_L);
    wr(MATCH(0), 10);
    wr(MATCHREL(0), 10);
    wr(MATCH(1), 7);
    wr(MATCHREL(1), 7);
    wr(EV_STATE(0), 1);
    wr(EV_CTRL(0), COMB_MATCH | 1);
    wr(OUT_SET(0), 1u << 0);
    wr(OUTPUTDIRCTRL, 1); // SETCLR0: reversed while the unified counter counts down
    // An event only counting down, on the same match: it flags, nothing more.
    wr(EV_STATE(1), 1);
    wr(EV_CTRL(1), COMB_MATCH | DIR_DOWN | 1);
    wr(CTRL, BIDIR_L);
    uint64_t start = now();
    // Ticks evaluate 0, 1, ..., 10, 9, ..., 1, 0: value v going up at tick v + 1, going down at
    // tick 21 - v.
    EXPECT_EQ(on(0), std::vector<Edge>{});
    at(start + 8);
    EXPECT_EQ(rd(EVFLAG), 1u);
    EXPECT_EQ(rd(CTRL) & DOWN_L, 0u);
    at(start + 12);
    EXPECT_EQ(rd(CTRL) & DOWN_L, DOWN_L);
    at(start + 14);
    EXPECT_EQ(rd(EVFLAG), 3u) << "down-only event at 7 going down";
    at(start + 45);
    EXPECT_EQ(on(0), (std::vector<Edge>{{0, true, start + 8},
                                        {0, false, start + 14},
                                        {0, true, start + 28},
                                        {0, false, start + 34}}));
    EXPECT_EQ(rd(COUNT), 5u) << "tick 45 evaluated 4 going up";
}

// Without a limit the counter wraps at its maximum, 16 bits split and 32 unified, and meets a
// match behind it after the wrap.
TEST_F(SctTest, CountersWrapAtTheirMaximum) {
    for (uint32_t unify : {0u, UNIFY}) {
        SCOPED_TRACE(unify ? "unified" : "split");
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 8));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 8));
        edges.clear();
        wr(CONFIG, unify);
        wr(COUNT, unify ? 0xFFFFFFFE : 0xFFFE);
        wr(MATCH(1), 1);
        wr(MATCHREL(1), 1);
        wr(EV_STATE(0), 1);
        wr(EV_CTRL(0), COMB_MATCH | 1);
        wr(OUT_SET(0), 1);
        uint64_t start = now();
        wr(CTRL, HALT_H);
        at(start + 5);
        EXPECT_EQ(rd(COUNT), 3u);
        EXPECT_EQ(on(0), (std::vector<Edge>{{0, true, start + 4}}));
    }
}

// The registers with halves take halfword accesses at either half: CTRL_L starts L alone, a
// write to MATCH_H of a halted H goes through while L runs, COUNT_H reads H; with UNIFY a half
// is that half of the 32-bit value. A byte write is noted and ignored.
TEST_F(SctTest, HalfwordAccessesReachOneHalf) {
    uint32_t v = 0;
    EXPECT_TRUE(chip.write(MATCH(3) + 2, 2, 0x1234));
    EXPECT_EQ(rd(MATCH(3)), 0x12340000u);
    EXPECT_TRUE(chip.write(CTRL, 2, PRE_L(1))); // L runs, H stays halted
    EXPECT_EQ(rd(CTRL), HALT_H | PRE_L(1));
    EXPECT_TRUE(chip.write(MATCH(3), 2, 0x5678));
    EXPECT_EQ(rd(CONFLAG), 1u << 30) << "L refused";
    wr(CONFLAG, 1u << 30);
    EXPECT_TRUE(chip.write(MATCH(3) + 2, 2, 0x9ABC));
    EXPECT_EQ(rd(MATCH(3)), 0x9ABC0000u);
    EXPECT_EQ(rd(CONFLAG), 0u) << "H written, L not touched";
    EXPECT_TRUE(chip.write(COUNT + 2, 2, 7));
    at(now() + 10);
    EXPECT_TRUE(chip.read(COUNT + 2, 2, v));
    EXPECT_EQ(v, 7u) << "H halted";
    EXPECT_TRUE(chip.read(COUNT, 2, v));
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(chip.registerName(COUNT + 2), "SCT.COUNT_H");

    wr(CTRL, HALT_L | HALT_H);
    wr(CONFIG, UNIFY);
    EXPECT_TRUE(chip.write(COUNT + 2, 2, 0xABCD));
    EXPECT_EQ(rd(COUNT), 0xABCD0005u);
    EXPECT_TRUE(chip.write(STATE, 1, 3));
    EXPECT_EQ(rd(STATE), 0u);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string &n) {
        return n.find("byte write") != std::string::npos;
    }));
}

// The prescaler divides the ticks; COUNT reads the value between ticks, and a change of PRE
// starts the prescaler again.
TEST_F(SctTest, PrescalerDividesTheCounterClock) {
    wr(CONFIG, UNIFY);
    uint64_t start = now();
    wr(CTRL, PRE_L(4));
    at(start + 4);
    EXPECT_EQ(rd(COUNT), 0u);
    at(start + 5);
    EXPECT_EQ(rd(COUNT), 1u);
    at(start + 52);
    EXPECT_EQ(rd(COUNT), 10u);
    wr(CTRL, PRE_L(1));
    at(start + 53);
    EXPECT_EQ(rd(COUNT), 10u);
    at(start + 54);
    EXPECT_EQ(rd(COUNT), 11u);
}

// Match registers take MATCHRELn as the counter turns at the limit, so a new duty starts with a
// period; NORELOAD keeps them.
TEST_F(SctTest, MatchReloadAtTheLimitChangesDutyWithoutAGlitch) {
    for (bool noReload : {false, true}) {
        SCOPED_TRACE(noReload ? "NORELOAD" : "reload");
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 8));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 8));
        edges.clear();
        pwm(99, 19);
        if (noReload)
            wr(CONFIG, rd(CONFIG) | (1u << 7));
        uint64_t start = now();
        wr(CTRL, 0);
        at(start + 150); // mid-period, after the clear at 120
        wr(MATCHREL(1), 59);
        at(start + 399);
        uint64_t second = noReload ? 20 : 60;
        EXPECT_EQ(on(0), (std::vector<Edge>{{0, true, start + 100},
                                            {0, false, start + 120},
                                            {0, true, start + 200},
                                            {0, false, start + 200 + second},
                                            {0, true, start + 300},
                                            {0, false, start + 300 + second}}));
    }
}

// A write to a match register, COUNT, STATE or OUTPUT of a running counter is a bus error on
// the chip: it changes nothing and CONFLAG says which half.
TEST_F(SctTest, WritesToARunningCounterAreRefused) {
    wr(MATCH(1), 0x00050007);
    wr(CTRL, HALT_H); // L runs, H halted
    wr(MATCH(1), 0x00090003);
    EXPECT_EQ(rd(MATCH(1)), 0x00090007u) << "the H half only";
    EXPECT_EQ(rd(CONFLAG), 1u << 30);
    wr(CONFLAG, 1u << 30);
    EXPECT_EQ(rd(CONFLAG), 0u);
    wr(OUTPUT, 1);
    EXPECT_EQ(rd(OUTPUT), 0u);
    EXPECT_EQ(rd(CONFLAG), 1u << 30);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string &n) {
        return n.find("MATCH written while the L counter runs") != std::string::npos;
    }));
}

// CAPn takes the counter's value at the first tick that sees the edge: INSYNC delays the input
// by two cycles, without it by one.
TEST_F(SctTest, CaptureOfDrivenEdges) {
    for (bool insync : {true, false}) {
        SCOPED_TRACE(insync ? "INSYNC" : "no INSYNC");
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 8));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 8));
        drive(false, now());
        wr(CONFIG, UNIFY | (insync ? 1u << 9 : 0));
        wr(REGMODE, (1u << 1) | (1u << 2));
        wr(EV_STATE(2), 1);
        wr(EV_CTRL(2), COMB_IO | IOSEL(0) | IOCOND_RISE);
        wr(EV_STATE(3), 1);
        wr(EV_CTRL(3), COMB_IO | IOSEL(0) | IOCOND_FALL);
        wr(CAPCTRL(1), 1u << 2);
        wr(CAPCTRL(2), 1u << 3);
        uint64_t start = now();
        wr(CTRL, PRE_L(1)); // a tick every other cycle
        drive(true, start + 101);
        drive(false, start + 1301);
        at(start + 2000);
        uint64_t delay = insync ? 2 : 1;
        auto valueSeen = [&](uint64_t edge) { // the value the first tick at or after edge + delay
            uint64_t tick = (edge + delay + 1) / 2;
            return uint32_t(tick - 1);
        };
        EXPECT_EQ(rd(CAP(1)), valueSeen(101));
        EXPECT_EQ(rd(CAP(2)), valueSeen(1301));
        EXPECT_EQ(rd(EVFLAG), 0xCu);
        // INPUT: AIN at once, SIN two cycles later with INSYNC.
        drive(true, start + 3000);
        EXPECT_EQ(rd(INPUT), insync ? 0x1u : 0x10001u);
        at(start + 3002);
        EXPECT_EQ(rd(INPUT), 0x10001u);
    }
}

// STATE moves by the highest-numbered event that happens; EVn_STATE enables an event in some
// states only.
TEST_F(SctTest, StateTransitions) {
    wr(CONFIG, UNIFY | AUTOLIMIT_L);
    wr(MATCH(0), 9);
    wr(MATCHREL(0), 9);
    wr(MATCH(1), 4);
    wr(MATCHREL(1), 4);
    // Event 0: the limit, in state 0 and 1, adds 1 (state 2 after two periods: no event there).
    wr(EV_STATE(0), 3);
    wr(EV_CTRL(0), COMB_MATCH | STATEV(1) | 0);
    // Event 1: match 1, in state 1 only, sets output 0.
    wr(EV_STATE(1), 2);
    wr(EV_CTRL(1), COMB_MATCH | 1);
    wr(OUT_SET(0), 1u << 1);
    uint64_t start = now();
    wr(CTRL, 0);
    at(start + 10);
    EXPECT_EQ(rd(STATE), 1u);
    EXPECT_EQ(on(0), (std::vector<Edge>{}));
    at(start + 15);
    EXPECT_EQ(on(0), (std::vector<Edge>{{0, true, start + 15}}));
    // Event 2: the limit too, in state 1 only, loads state 1: as the higher event it wins over
    // event 0's add, so the state stays 1.
    wr(EV_STATE(2), 2);
    wr(EV_CTRL(2), COMB_MATCH | STATELD | STATEV(1) | 0);
    at(start + 40);
    EXPECT_EQ(rd(STATE), 1u);
    wr(EV_STATE(2), 0);
    at(start + 50);
    EXPECT_EQ(rd(STATE), 2u);
    at(start + 70);
    EXPECT_EQ(rd(STATE), 2u) << "no event is enabled in state 2";
    EXPECT_EQ(rd(EVFLAG), 7u);
}

// One event sets and clears output 0 at once: RES decides, reversed with OUTPUTDIRCTRL while
// counting down; RES 0 keeps the output and flags a no-change conflict, an interrupt with
// CONEN.
TEST_F(SctTest, ConflictResolution) {
    const struct {
        uint32_t res;
        bool initial, reverse, after, conflict;
    } cases[] = {
        {0, true, false, true, true},   {1, false, false, true, false},
        {2, true, false, false, false}, {3, true, false, false, false},
        {3, false, false, true, false}, {1, true, true, false, false},
        {2, false, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "RES " << c.res << " from " << c.initial
                                        << (c.reverse ? " counting down" : ""));
        wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 8));
        wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 8));
        wr(CONFIG, UNIFY);
        wr(OUTPUT, c.initial);
        wr(COUNT, c.reverse ? 5 : 3);
        wr(MATCH(0), 3);
        wr(MATCHREL(0), 3);
        wr(EV_STATE(0), 1);
        wr(EV_CTRL(0), COMB_MATCH | 0);
        wr(OUT_SET(0), 1);
        wr(OUT_CLR(0), 1);
        wr(RES, c.res);
        wr(OUTPUTDIRCTRL, 1);
        wr(CONEN, 1);
        irqs.clear();
        // Up from 3, the first tick meets the match; down from 5, the third.
        wr(CTRL, c.reverse ? BIDIR_L | DOWN_L : 0);
        at(now() + 4);
        EXPECT_EQ(rd(OUTPUT), uint32_t(c.after));
        EXPECT_EQ(rd(CONFLAG), uint32_t(c.conflict));
        EXPECT_EQ(irqs, c.conflict ? (std::vector<std::pair<unsigned, bool>>{{9, true}})
                                   : (std::vector<std::pair<unsigned, bool>>{}));
    }
}

// HALT and STOP by event, START by an input edge: a stopped counter's matches are off, its
// input events go on.
TEST_F(SctTest, HaltStopAndStartByEvent) {
    drive(false, now());
    wr(CONFIG, UNIFY);
    wr(MATCH(0), 20);
    wr(MATCHREL(0), 20);
    wr(MATCH(1), 50);
    wr(MATCHREL(1), 50);
    wr(EV_STATE(0), 1);
    wr(EV_CTRL(0), COMB_MATCH | 0); // at 20: stop
    wr(EV_STATE(1), 1);
    wr(EV_CTRL(1), COMB_IO | IOSEL(0) | IOCOND_RISE); // CTIN_0 rises: start
    wr(EV_STATE(2), 1);
    wr(EV_CTRL(2), COMB_MATCH | 1); // at 50: halt
    wr(STOP, 1u << 0);
    wr(START, 1u << 1);
    wr(HALT, 1u << 2);
    uint64_t start = now();
    wr(CTRL, 0);
    at(start + 100);
    EXPECT_EQ(rd(COUNT), 21u);
    EXPECT_EQ(rd(CTRL) & 0x7, 0x2u) << "STOP_L";
    drive(true, start + 200);
    at(start + 205);
    EXPECT_EQ(rd(CTRL) & 0x7, 0u);
    at(start + 300);
    EXPECT_EQ(rd(COUNT), 51u);
    EXPECT_EQ(rd(CTRL) & 0x7, HALT_L);
    drive(false, start + 400);
    drive(true, start + 500);
    at(start + 600);
    EXPECT_EQ(rd(COUNT), 51u) << "a halted counter has no events";
    EXPECT_EQ(rd(EVFLAG), 7u);
}

// A level condition holds on every tick: with OR, a high input limits the counter at each
// tick, so it stays at 0 while the input is high.
TEST_F(SctTest, LevelConditionActsOnEveryTick) {
    drive(false, now());
    wr(CONFIG, UNIFY);
    wr(EV_STATE(0), 1);
    wr(EV_CTRL(0), COMB_IO | IOSEL(0) | IOCOND_HIGH);
    wr(LIMIT, 1);
    uint64_t start = now();
    wr(CTRL, 0);
    drive(true, start + 100);
    at(start + 200);
    EXPECT_EQ(rd(COUNT), 0u);
    drive(false, start + 300);
    at(start + 400);
    EXPECT_EQ(rd(COUNT), 100u) << "counting from the first tick that sees it low";
}

// An event on an output edge sees it one tick after the output changed.
TEST_F(SctTest, OutputEdgeConditionLagsOneTick) {
    pwm(9, 4);
    wr(EV_STATE(2), 1);
    wr(EV_CTRL(2), COMB_IO | OUTSEL | IOSEL(0) | IOCOND_RISE);
    wr(OUT_SET(1), 1u << 2);
    uint64_t start = now();
    wr(CTRL, 0);
    at(start + 30);
    EXPECT_EQ(on(1), (std::vector<Edge>{{1, true, start + 11}}));
}

// The interrupt: an event flag with its enable; clearing the flag drops the line.
TEST_F(SctTest, InterruptPerEvent) {
    pwm(9, 4);
    wr(EVEN, 1u << 1);
    uint64_t start = now();
    wr(CTRL, 0);
    at(start + 4);
    EXPECT_TRUE(irqs.empty());
    at(start + 5);
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{9, true}}));
    EXPECT_EQ(rd(EVFLAG), 2u);
    at(start + 10);
    EXPECT_EQ(rd(EVFLAG), 3u) << "event 0 flags without an interrupt";
    wr(EVFLAG, 1u << 1);
    EXPECT_EQ(irqs.back(), (std::pair<unsigned, bool>{9, false}));
    EXPECT_EQ(rd(EVFLAG), 1u);
}

// A second of 20 kHz PWM, where the ticks between the matches are skipped: every edge at its
// cycle.
TEST_F(SctTest, LongPwmRunKeepsEveryEdge) {
    pwm(599, 299);
    uint64_t start = now();
    wr(CTRL, 0);
    at(start + 12000000);
    std::vector<Edge> want;
    for (uint64_t p = 1; p <= 20000; ++p) {
        want.push_back({0, true, start + 600 * p});
        if (p < 20000)
            want.push_back({0, false, start + 600 * p + 300});
    }
    EXPECT_EQ(on(0), want);
}

} // namespace
} // namespace lpc810sim
