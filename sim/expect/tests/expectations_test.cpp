// Expected and fail texts over serial output fed byte by byte: where the outcome is settled.
#include "expectations.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

using Outcome = Expectations::Outcome;

// One run of the matcher: the texts to expect and to fail on, the whole output, and the zero-based
// index of the byte at which feed must return true. For "abc" in "xxabcyy" that is 4, the index of
// the c.
struct Case {
    const char *name;
    std::vector<std::string> expected, fail;
    std::string output;
    Outcome outcome;
    long settledAt; // index of the byte that settles it, -1 for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails,
// in place of a dump of the struct's bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ExpectationsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExpectationsTest, SettlesAtTheRightByte) {
    const Case &c = GetParam();
    Expectations e(c.expected, c.fail);
    long settled = -1;
    // The loop goes on after the outcome is settled, so a second true from feed is caught and the
    // later bytes are shown to change nothing.
    for (size_t i = 0; i < c.output.size(); ++i) {
        if (e.feed(uint8_t(c.output[i]))) {
            EXPECT_EQ(settled, -1) << "settled twice";
            settled = long(i);
        }
    }
    EXPECT_EQ(settled, c.settledAt);
    EXPECT_EQ(e.outcome(), c.outcome);
}

// In "ababa" the first "aba" ends at index 2 and its last a may not start the second, which leaves
// only "ba": Pending. With fail texts alone the outcome is Met from the start, so clean output
// settles at no byte, -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpectationsTest,
    ::testing::Values(
        Case{"one_text", {"abc"}, {}, "xxabcyy", Outcome::Met, 4},
        Case{"in_order", {"one", "two"}, {}, "one two", Outcome::Met, 6},
        Case{"out_of_order_waits", {"two", "one"}, {}, "one two one", Outcome::Met, 10},
        Case{"never_seen", {"abc"}, {}, "abxbc", Outcome::Pending, -1},
        Case{"no_overlap_between_texts", {"aba", "aba"}, {}, "ababa", Outcome::Pending, -1},
        Case{"across_a_partial_match", {"aab"}, {}, "aaab", Outcome::Met, 3},
        Case{"same_text_twice", {"Hi\n", "Hi\n"}, {}, "Hi\nHi\n", Outcome::Met, 5},
        Case{"fail_first", {"done"}, {"panic"}, "panic done", Outcome::Failed, 4},
        Case{"fail_after_met_is_ignored", {"done"}, {"panic"}, "done panic", Outcome::Met, 3},
        Case{"fail_only_seen", {}, {"ERR"}, "ok ERR", Outcome::Failed, 5},
        Case{"fail_only_clean", {}, {"ERR"}, "ok ER", Outcome::Met, -1},
        Case{"one_of_several_fail_texts", {"x"}, {"no", "bad"}, "abad", Outcome::Failed, 3},
        Case{"longest_fail_text_first", {"x"}, {"panic", "no"}, "a panic", Outcome::Failed, 6}));

} // namespace
} // namespace lpc810sim
