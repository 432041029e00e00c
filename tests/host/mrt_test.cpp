// The millisecond tick and delay against the recorded bus, with the MRT interrupt modelled by
// a timer signal that preempts the test (tick.h).
#include "bus.h"
#include "mrt.h"
#include "tick.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace hostbus;
using namespace reg;
using namespace std::chrono_literals;

namespace {

class MrtTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

TEST_F(MrtTest, InitStartsChannelZeroAndEnablesItsInterrupt) {
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00000408);
    lpc810::mrt_counter = 77;
    lpc810::mrtInit(24000);
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000004DF},
                                     {R, SYSCON_PRESETCTRL, 0x00000408},
                                     {W, SYSCON_PRESETCTRL, 0x00000408},
                                     {R, SYSCON_PRESETCTRL, 0x00000408},
                                     {W, SYSCON_PRESETCTRL, 0x00000488},
                                     {W, MRT0_INTVAL, 0x00005DC0},
                                     {R, MRT0_INTVAL, 0x00005DC0},
                                     {W, MRT0_INTVAL, 0x80005DC0},
                                     {W, MRT0_CTRL, 0x00000001},
                                     {W, NVIC_ISER, 0x00000400},
                                 });
    EXPECT_EQ(lpc810::mrt_counter, 0u);
}

TEST_F(MrtTest, InitZeroesTheCounterBeforeTheChannelStarts) {
    lpc810::mrt_counter = 77;
    bus.stopAt(W, MRT0_INTVAL, 1);
    EXPECT_THROW(lpc810::mrtInit(12000), BusStop);
    EXPECT_EQ(lpc810::mrt_counter, 0u);
}

struct HandlerCase {
    uint32_t stat;
    uint32_t before, after;
    bool acknowledges;
};

TEST_F(MrtTest, HandlerCountsOnlyWhenTheFlagIsSet) {
    const HandlerCase cases[] = {
        {0x1, 0, 1, true},        {0x1, 41, 42, true},
        {0xFFFFFFFF, 7, 8, true}, {0x1, 0xFFFFFFFF, 0, true}, // wraps
        {0x0, 5, 5, false},       {0xFFFFFFFE, 5, 5, false},
    };
    for (const HandlerCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "STAT 0x" << std::hex << c.stat << ", counter 0x" << c.before);
        bus.reset();
        bus.poke(MRT0_STAT, c.stat);
        lpc810::mrt_counter = c.before;
        lpc810::MRT_IRQHandler();
        EXPECT_EQ(lpc810::mrt_counter, c.after);
        Trace expected = {{R, MRT0_STAT, c.stat}};
        if (c.acknowledges)
            expected.push_back({W, MRT0_STAT, 0x1});
        expectTrace(bus.mainTrace(), expected);
    }
}

TEST_F(MrtTest, DelayOfZeroReturnsWithoutATick) {
    lpc810::mrt_counter = 1234;
    lpc810::mrtDelay(0); // no tick source: waiting would hang here
    EXPECT_EQ(lpc810::mrt_counter, 0u);
    expectTrace(bus.fullTrace(), {});
}

// Blocks the tick signal for the rest of the scope, so that what a test reads after a delay
// returned is what the delay left.
struct TicksHeld {
    TicksHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, kTickSignal);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    ~TicksHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, kTickSignal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
};

// The tick source stops once the counter reaches n; a delay that waited for more would hang,
// one that returned early would return before n ticks were delivered. Ticks that come before the
// delay zeroes the counter are lost (as many as the host's scheduler lets through: one on a quiet
// machine, more on a loaded one), so at least n were delivered.
TEST_F(MrtTest, DelayReturnsOnceItsTicksHaveCome) {
    for (uint32_t n : {1u, 2u, 25u, 200u}) {
        SCOPED_TRACE(::testing::Message() << "mrtDelay(" << n << ")");
        bus.reset();
        bus.poke(MRT0_CTRL, 1);           // channel running, interrupt enabled
        lpc810::mrt_counter = 0xFFFFFFF0; // the delay counts from 0, not from here
        TickSource ticks(100us, n);
        lpc810::mrtDelay(n);
        TicksHeld held;
        const uint32_t delivered = ticks.delivered();
        EXPECT_EQ(lpc810::mrt_counter, n);
        EXPECT_GE(delivered, n);
    }
}

TEST_F(MrtTest, TicksCountAfterInit) {
    lpc810::mrtInit(24000);
    {
        TickSource ticks(100us, 30);
        lpc810::mrtDelay(30);
    }
    // Every tick was acknowledged before it was counted.
    Trace isr;
    for (const Access &a : bus.fullTrace())
        if (a.fromInterrupt)
            isr.push_back(a);
    ASSERT_GE(isr.size(), 60u);
    for (size_t i = 0; i + 1 < isr.size(); i += 2) {
        EXPECT_EQ(isr[i], (Access{R, MRT0_STAT, 0x1})) << "row " << i;
        EXPECT_EQ(isr[i + 1], (Access{W, MRT0_STAT, 0x1})) << "row " << i + 1;
    }
}

} // namespace
