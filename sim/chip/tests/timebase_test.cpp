#include "scheduler.h"
#include "timebase.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

// cycleAt is the first cycle whose time, as seconds() computes it, is not before the target:
// a run that ends at that cycle has reached the time, and one cycle earlier has not.
TEST(Timebase, CycleAtIsTheFirstCycleAtOrAfterATime) {
    const struct {
        uint64_t cycle0;
        double seconds0;
        uint32_t hz;
    } mappings[] = {{0, 0, 12000000}, {2666, 0.000111083, 24000000}, {12345, 0.5, 11090253}};
    for (const auto &m : mappings) {
        Timebase t;
        t.reset(m.cycle0, m.seconds0, m.hz);
        for (double target : {0.1, 2.1, 3.0, 3599.9, 3600.0}) {
            if (target <= m.seconds0)
                continue;
            uint64_t c = t.cycleAt(target);
            SCOPED_TRACE(std::to_string(m.hz) + " Hz, " + std::to_string(target) + " s");
            EXPECT_GE(t.seconds(double(c)), target);
            EXPECT_LT(t.seconds(double(c - 1)), target);
        }
    }
}

// As after the switch to the PLL: from 12 MHz at some cycle to 24 MHz.
TEST(Timebase, CycleAtAfterAClockSwitch) {
    for (uint64_t cycle0 = 1000; cycle0 < 3000; ++cycle0) {
        Timebase t;
        t.setHz(cycle0, 24000000);
        for (double target : {0.1, 1.1, 2.1, 3.0}) {
            uint64_t c = t.cycleAt(target);
            ASSERT_GE(t.seconds(double(c)), target) << cycle0 << " " << target;
            ASSERT_LT(t.seconds(double(c - 1)), target) << cycle0 << " " << target;
        }
    }
}

TEST(Timebase, StandingClockAndEndlessRunNeverArrive) {
    Timebase t;
    EXPECT_EQ(t.cycleAt(std::numeric_limits<double>::infinity()), kNever);
    t.setHz(100, 0);
    EXPECT_EQ(t.cycleAt(1.0), kNever);
}

} // namespace
} // namespace lpc810sim
