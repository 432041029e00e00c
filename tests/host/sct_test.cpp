// The SCT driver against the recorded bus: PWM's set-up and its high time through the reload
// register, and the pulse capture's set-up and read.
#include "bus.h"
#include "sct.h"
#include "system_LPC8xx.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

// Fields of the event control registers: bits 13:12 choose whether a match or an input condition
// alone makes the event, and bits 11:10 choose the edge.
constexpr uint32_t MATCH_ONLY = 1u << 12, IO_ONLY = 2u << 12, RISE = 1u << 10, FALL = 2u << 10;
// STATELD makes the event load the state number that starts at bit 15; with STATELD alone the new
// state is 0.
constexpr uint32_t STATELD = 1u << 14, STATEV1 = 1u << 15;

class SctTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the bus is fresh at the start of a body,
    // but the cases of a loop share it unless they call reset().
    Bus &bus = freshBus();
};

TEST_F(SctTest, PwmInitRoutesCtout0AndStartsAUnifiedCounterLimitedByMatch0) {
    lpc810::SystemCoreClock = 12000000;
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00000FFF);
    bus.poke(SWM_PINASSIGN6, 0x11223344);
    // 12 MHz / 20 kHz is 600 cycles, and since the counter includes 0 the limit in match 0 is 599.
    // Event 0 sets the output and event 1, at match 1, clears it; RES 2 lets the clear win if both
    // come together. CTRL is written last because that starts the counter, and the match registers
    // may only be written while it is halted.
    EXPECT_EQ(lpc810::sctPwmInit(2, 20000), 600u);
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000001DF},
                                     {R, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {W, SYSCON_PRESETCTRL, 0x00000EFF},
                                     {R, SYSCON_PRESETCTRL, 0x00000EFF},
                                     {W, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {R, SWM_PINASSIGN6, 0x11223344},
                                     {W, SWM_PINASSIGN6, 0x02223344},
                                     {W, SCT_CONFIG, 0x00020001},
                                     {W, SCT_MATCH0, 599},
                                     {W, SCT_MATCHREL0, 599},
                                     {W, SCT_MATCH1, 0},
                                     {W, SCT_MATCHREL1, 0},
                                     {W, SCT_EV0_STATE, 1},
                                     {W, SCT_EV0_CTRL, MATCH_ONLY | 2},
                                     {W, SCT_EV1_STATE, 1},
                                     {W, SCT_EV1_CTRL, MATCH_ONLY | 1},
                                     {W, SCT_OUT0_SET, 1},
                                     {W, SCT_OUT0_CLR, 2},
                                     {W, SCT_RES, 2},
                                     {W, SCT_CTRL, 0},
                                 });
}

TEST_F(SctTest, PwmPeriodIsTheClockOverTheRateAndAtLeastTwoCycles) {
    const struct {
        uint32_t clock, rate, period;
    } cases[] = {
        {12000000, 50, 240000}, {30000000, 7, 4285714}, {12000000, 12000000, 2}, {12000000, 0, 2}};
    for (const auto &c : cases) {
        lpc810::SystemCoreClock = c.clock;
        EXPECT_EQ(lpc810::sctPwmInit(0, c.rate), c.period) << c.clock << " Hz / " << c.rate;
        EXPECT_EQ(bus.peek(SCT_MATCH0), c.period - 1);
    }
}

// The high time goes to MATCHREL1 only: the match register follows at the limit, and a write
// to it while the counter runs would be a bus error.
TEST_F(SctTest, HighTimeReachesMatch1ThroughItsReloadRegister) {
    lpc810::SystemCoreClock = 12000000;
    lpc810::sctPwmInit(0, 20000); // 600 cycles
    // A high time above the period is cut to 600, one past the limit of 599, so match 1 is never
    // reached and the output stays high. The single write in the trace shows that the driver
    // remembers the period from sctPwmInit rather than reading it back, so that call has to come
    // first.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},     {1, 1},     {300, 300},
                                                   {599, 599}, {600, 600}, {0xFFFFFFFF, 600}};
    for (auto [high, match] : cases) {
        bus.reset();
        lpc810::sctPwmSetHigh(high);
        expectTrace(bus.mainTrace(), {{W, SCT_MATCHREL1, match}});
    }
}

TEST_F(SctTest, CaptureInitRoutesCtin0AndArmsTheRisingEdge) {
    bus.poke(SWM_PINASSIGN5, 0x11223344);
    // The non-zero start value shows that CONFIG is changed by read and write back, adding only
    // the unify bit.
    bus.poke(SCT_CONFIG, 0x1E00);
    lpc810::sctCaptureInit(4);
    Trace trace = bus.mainTrace();
    trace.erase(trace.begin(), trace.begin() + 6); // clock and reset, as for the PWM
    // The two events form a small state machine. Event 0 is enabled in state 0, captures the
    // rising edge into register 0 and moves to state 1; event 1 is enabled only there, captures
    // the falling edge into register 1, returns to state 0 and halts the counter. A falling edge
    // that comes first is therefore ignored.
    expectTrace(trace, {
                           {R, SWM_PINASSIGN5, 0x11223344},
                           {W, SWM_PINASSIGN5, 0x04223344},
                           {R, SCT_CONFIG, 0x1E00},
                           {W, SCT_CONFIG, 0x1E01},
                           {W, SCT_REGMODE, 3},
                           {W, SCT_MATCHREL0, 1},
                           {W, SCT_MATCHREL1, 2},
                           {W, SCT_EV0_STATE, 1},
                           {W, SCT_EV0_CTRL, IO_ONLY | RISE | STATELD | STATEV1},
                           {W, SCT_EV1_STATE, 2},
                           {W, SCT_EV1_CTRL, IO_ONLY | FALL | STATELD},
                           {W, SCT_HALT, 2},
                           {W, SCT_CTRL, 0},
                       });
}

TEST_F(SctTest, CaptureReadWaitsForTheHaltThenTakesTheWidthAndRearms) {
    uint32_t width = 7;
    // With the halt bit clear no pulse is complete, so the read returns false and must leave the
    // caller's value as it was.
    bus.poke(SCT_CTRL, 0);
    EXPECT_FALSE(lpc810::sctCaptureRead(&width));
    EXPECT_EQ(width, 7u);
    const struct {
        uint32_t rise, fall, width;
    } cases[] = {{100, 350, 250}, {0xFFFFFF00, 0x10, 0x110}};
    for (const auto &c : cases) {
        bus.reset();
        bus.poke(SCT_CTRL, 0x00040004);
        bus.poke(SCT_MATCH0, c.rise);
        bus.poke(SCT_MATCH1, c.fall);
        EXPECT_TRUE(lpc810::sctCaptureRead(&width));
        EXPECT_EQ(width, c.width);
        // Both captures are read before the restart, which could overwrite them. The event flags
        // are cleared by writing ones, and CTRL = 8 then zeroes the counter and releases the halt
        // in one write.
        expectTrace(bus.mainTrace(), {
                                         {R, SCT_CTRL, 0x00040004},
                                         {R, SCT_MATCH0, c.rise},
                                         {R, SCT_MATCH1, c.fall},
                                         {W, SCT_EVFLAG, 0x3F},
                                         {W, SCT_CTRL, 8},
                                     });
    }
}

} // namespace
