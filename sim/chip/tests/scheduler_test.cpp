#include "scheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace lpc810sim {
namespace {

// Events due at one cycle fire in the order they were made, whatever the order they were
// scheduled in; a cancelled event does not fire; an action may schedule its own event again.
TEST(Scheduler, OrderOfTimeThenOfMakingCancelAndReschedule) {
    Scheduler s;
    std::string fired;
    Event a(s, [&](uint64_t) { fired += 'a'; });
    Event b(s, [&](uint64_t) { fired += 'b'; });
    Event c(s, [&](uint64_t) { fired += 'c'; });
    Event d(s, [&](uint64_t cycle) {
        fired += 'd';
        if (cycle < 30)
            d.schedule(cycle + 10);
    });
    c.schedule(5);
    b.schedule(5);
    a.schedule(7);
    d.schedule(1);
    EXPECT_EQ(s.nextDue(), 1u);
    b.cancel();
    c.cancel();
    c.schedule(5);
    EXPECT_TRUE(s.advanceTo(40));
    EXPECT_EQ(fired, "dcaddd");
    EXPECT_EQ(s.nextDue(), kNever);
    EXPECT_FALSE(b.pending());
    EXPECT_EQ(s.now(), 40u);
}

} // namespace
} // namespace lpc810sim
