#include "board_clock.h"
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

struct BoardClockTest : ChipTest {
    BoardClock clock{chip};
    std::vector<std::pair<int, uint64_t>> fired; // which, at what cycle

    void ask(int which, double seconds) {
        clock.at(seconds, [this, which] { fired.emplace_back(which, now()); });
    }
};

// 12 MHz from reset: an action runs in the first cycle at or after its time, in order of time
// and, at one time, of asking; one asked for the past runs at once.
TEST_F(BoardClockTest, FirstCycleAtOrAfterTheTime) {
    ask(1, 2.5 / 12e6);
    ask(2, 1e-3);
    ask(3, 1.5 / 12e6);
    ask(4, 1e-3);
    at(20000);
    using Fired = std::vector<std::pair<int, uint64_t>>;
    EXPECT_EQ(fired, (Fired{{3, 2}, {1, 3}, {2, 12000}, {4, 12000}}));
    ask(5, 0.5e-3);
    at(20001);
    EXPECT_EQ(fired.back(), (std::pair<int, uint64_t>{5, 20000}));
    EXPECT_NEAR(clock.now(), 20001 / 12e6, 1e-15);
}

// The core clock halves at 0.5 ms: an action due at 1 ms keeps to its time in seconds.
TEST_F(BoardClockTest, KeepsToItsTimeWhenTheClockRateChanges) {
    ask(1, 1e-3);
    at(6000);
    wr(SYSAHBCLKDIV, 2);
    at(20000);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].second, 9000u);
}

// An action may ask for the next one, as a sensor's conversions do.
TEST_F(BoardClockTest, AnActionAsksForTheNext) {
    std::vector<uint64_t> cycles;
    std::function<void()> tick = [&] {
        cycles.push_back(now());
        clock.at(clock.now() + 1e-3, tick);
    };
    clock.at(0, tick);
    at(36000);
    EXPECT_EQ(cycles, (std::vector<uint64_t>{0, 12000, 24000, 36000}));
}

} // namespace
} // namespace lpc810sim
