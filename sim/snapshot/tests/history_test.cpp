#include "history.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lpc810sim {
namespace {

History::Snapshot snap(uint64_t cycle, bool barrier = false) {
    return {cycle, double(cycle) / 1000, std::vector<uint8_t>(100), barrier};
}

// The gaps between the snapshots, newest first.
std::vector<uint64_t> gaps(const History &h) {
    std::vector<uint64_t> out;
    for (const History::Snapshot *s = &h.last(); s != &h.first(); s = h.before(s->cycle))
        out.push_back(s->cycle - h.before(s->cycle)->cycle);
    return out;
}

TEST(History, FindsTheSnapshotsAroundAPoint) {
    History h;
    for (uint64_t c : {10, 20, 30})
        h.add(snap(c, c == 20));
    struct Case {
        uint64_t cycle;
        int before; // -1: none
    };
    for (Case k : {Case{5, -1}, {10, -1}, {11, 10}, {20, 10}, {21, 20}, {99, 30}}) {
        const History::Snapshot *s = h.before(k.cycle);
        EXPECT_EQ(s ? int(s->cycle) : -1, k.before) << k.cycle;
    }
    EXPECT_EQ(h.atOrBefore(0.02)->cycle, 20u);
    EXPECT_EQ(h.atOrBefore(0.0299)->cycle, 20u);
    EXPECT_EQ(h.atOrBefore(0.005), nullptr);
    EXPECT_EQ(h.barrierAfter(10)->cycle, 20u);
    EXPECT_EQ(h.barrierAfter(20), nullptr);
}

// A snapshot at an earlier point starts the run anew from there: the later ones are not its.
TEST(History, AnEarlierSnapshotDropsTheLaterOnes) {
    History h;
    for (uint64_t c : {10, 20, 30, 40})
        h.add(snap(c));
    h.add(snap(20, true));
    EXPECT_EQ(h.count(), 2u);
    EXPECT_EQ(h.last().cycle, 20u);
    EXPECT_TRUE(h.last().barrier);
    EXPECT_EQ(h.bytes(), 200u);
}

// Within the budget the older half thins, the first snapshot, barriers and the newest kept.
TEST(History, ThinsOldSnapshotsToStayWithinItsBudget) {
    History h(50 * 100);
    for (uint64_t c = 1; c <= 1000; ++c)
        h.add(snap(c, c == 7));
    EXPECT_LE(h.bytes(), h.budget());
    EXPECT_EQ(h.bytes(), h.count() * 100);
    EXPECT_EQ(h.first().cycle, 1u);
    EXPECT_EQ(h.barrierAfter(1)->cycle, 7u);
    std::vector<uint64_t> g = gaps(h);
    ASSERT_EQ(g.size() + 1, h.count());
    EXPECT_EQ(g.front(), 1u); // dense at the present
    EXPECT_TRUE(std::is_sorted(g.begin(), g.end() - 2)) << "sparser the older";
    EXPECT_GT(g[g.size() - 3], 8u);
}

TEST(History, KeepsWhatMustStayOverItsBudget) {
    History h(250);
    for (uint64_t c = 1; c <= 5; ++c)
        h.add(snap(c, true));
    EXPECT_EQ(h.count(), 5u);
}

} // namespace
} // namespace lpc810sim
