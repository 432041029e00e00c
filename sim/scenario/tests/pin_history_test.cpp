#include "pin_history.h"

#include <gtest/gtest.h>

namespace lpc810scenario {
namespace {

// PIO0_2 starts low and toggles at 1, 2, 3, 4 and 5 s; PIO0_3 rises at 2.5 s.
PinHistory history() {
    PinHistory h(0);
    bool level = false;
    for (double t : {1.0, 2.0, 2.5, 3.0, 4.0, 5.0}) {
        if (t == 2.5) {
            h.record({t, 3, true});
            continue;
        }
        level = !level;
        h.record({t, 2, level});
    }
    return h;
}

// The interval is [from, to): a change at `from` is part of its starting level, one at `to`
// falls outside it.
TEST(PinHistory, MeasuresHalfOpenIntervals) {
    struct Case {
        double from, to;
        unsigned edges, rising;
        double high;
    } cases[] = {
        {0, 6, 5, 3, 3},     // high 1-2, 3-4, 5-6
        {1, 5, 3, 1, 2},     // the rise at 1 starts high, the rise at 5 is not in it
        {1.5, 3, 1, 0, 0.5}, // high from the start, falls at 2, the rise at 3 is the end
        {2, 3, 0, 0, 0},     // low throughout
        {2.75, 3.25, 1, 1, 0.25},
    };
    PinHistory h = history();
    for (const Case &c : cases) {
        PinHistory::Measure m = h.measure(2, c.from, c.to);
        EXPECT_EQ(m.edges, c.edges) << c.from << " to " << c.to;
        EXPECT_EQ(m.rising, c.rising) << c.from << " to " << c.to;
        EXPECT_DOUBLE_EQ(m.highSeconds, c.high) << c.from << " to " << c.to;
    }
    PinHistory::Measure all = h.measure(2, 0, 6);
    EXPECT_EQ(all.firstRising, 1);
    EXPECT_EQ(all.lastRising, 5);
}

TEST(PinHistory, FindsTheFirstChangeOfOnePinAfterAMoment) {
    PinHistory h = history();
    EXPECT_EQ(h.firstChange(2, 1, 10)->seconds, 2); // not the one at the moment itself
    EXPECT_EQ(h.firstChange(2, 0, 10, 0)->seconds, 2);
    EXPECT_EQ(h.firstChange(3, 0, 10)->seconds, 2.5);
    EXPECT_FALSE(h.firstChange(2, 2, 3)); // the one at 3 is the interval's end
    EXPECT_TRUE(h.levelAt(2, 1));
    EXPECT_FALSE(h.levelAt(2, 0.999));
}

// What is forgotten still gives the levels it left.
TEST(PinHistory, KeepsTheLevelsOfForgottenChanges) {
    PinHistory h = history();
    h.forget(3.5);
    EXPECT_TRUE(h.levelAt(2, 3.5));
    EXPECT_TRUE(h.levelAt(3, 3.5));
    EXPECT_DOUBLE_EQ(h.measure(2, 3.5, 6).highSeconds, 1.5);
}

TEST(PinHistory, WritesTheIntervalAsAValueChangeDump) {
    PinHistory h = history();
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    h.writeVcd(f, 2.75, 4.5);
    std::fclose(f);
    std::string vcd(text, size);
    std::free(text);
    EXPECT_NE(vcd.find("$var wire 1 # PIO0_2 $end\n"), std::string::npos);
    // PIO0_3 high from 2.5 s, PIO0_2 low; its rise at 3 s and fall at 4 s; the end.
    EXPECT_NE(vcd.find("#2750000000\n$dumpvars\n0!\n0\"\n0#\n1$\n0%\n0&\n$end\n#3000000000\n1#\n"
                       "#4000000000\n0#\n#4500000000\n"),
              std::string::npos)
        << vcd;
}

} // namespace
} // namespace lpc810scenario
