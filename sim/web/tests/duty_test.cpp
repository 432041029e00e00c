#include "duty.h"

#include <gtest/gtest.h>

#include <vector>

namespace lpc810web {
namespace {

// The edges of a PWM from low, high for `high` at the end of each `period`, over `length`.
std::vector<double> square(double period, double high, double length) {
    std::vector<double> edges;
    for (double t = 0; t + period <= length + 1e-12; t += period)
        edges.insert(edges.end(), {t + period - high, t + period});
    return edges;
}

// One interval of 20 ms from 1 s on, PIO0_2 starting at `start`, changing at `changes` (seconds
// after the interval's start, alternating the level).
TEST(Duty, FractionHighOverTheInterval) {
    constexpr double kFrom = 1, kTick = 20e-3;
    const struct {
        const char *what;
        bool start;
        std::vector<double> changes;
        double duty;
    } cases[] = {
        {"steady low", false, {}, 0},
        {"steady high", true, {}, 1},
        {"25 % at 1 kHz", false, square(1e-3, 0.25e-3, kTick), 0.25},
        {"50 %, high first", true, {5e-3, 10e-3, 15e-3}, 0.5},
        {"a rise at the interval's start", false, {0}, 1},
        {"a fall at the interval's end", true, {kTick}, 1},
        {"a rise at the interval's end", false, {kTick}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Duty duty;
        duty.start(c.start ? 1u << 2 : 0, kFrom);
        bool level = c.start;
        for (double t : c.changes)
            duty.change(2, level = !level, kFrom + t);
        Duty::Fractions f = duty.take(kFrom + kTick);
        EXPECT_NEAR(f[2], c.duty, 1e-9);
        EXPECT_EQ(f[0], 0); // the pins that did not change: low at the start
    }
}

// Each interval counts only its own time; a change at an interval's edge belongs to the next.
TEST(Duty, IntervalsFollowOneAnother) {
    Duty duty;
    duty.start(0, 0);
    duty.change(3, true, 0.015); // high for the last quarter of the first interval
    EXPECT_NEAR(duty.take(0.020)[3], 0.25, 1e-9);
    EXPECT_NEAR(duty.take(0.040)[3], 1, 1e-9);
    duty.change(3, false, 0.040);
    EXPECT_NEAR(duty.take(0.060)[3], 0, 1e-9);
}

// A paused board takes empty intervals: the LED keeps its brightness, unless its pin changed
// (a step), when it shows the level.
TEST(Duty, AnEmptyIntervalKeepsTheLastFraction) {
    Duty duty;
    duty.start(0, 0);
    duty.change(2, true, 0.010);
    EXPECT_NEAR(duty.take(0.020)[2], 0.5, 1e-9);
    EXPECT_NEAR(duty.take(0.020)[2], 0.5, 1e-9);
    duty.change(2, false, 0.020);
    EXPECT_EQ(duty.take(0.020)[2], 0);
}

// An edge reported a cycle late, after the take that ended its interval, is not counted twice
// nor as negative time.
TEST(Duty, ALateEdgeStaysInRange) {
    Duty duty;
    duty.start(1u << 1, 0);
    EXPECT_EQ(duty.take(0.020)[1], 1);
    duty.change(1, false, 0.019);
    duty.change(1, true, 0.030);
    EXPECT_NEAR(duty.take(0.040)[1], 0.5, 1e-9);
}

} // namespace
} // namespace lpc810web
