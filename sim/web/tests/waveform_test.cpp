#include "waveform.h"

#include <gtest/gtest.h>

namespace lpc810web {
namespace {

using Mark = Waveform::Mark;

std::vector<Mark> ofPin(const std::vector<Mark> &marks, unsigned pin) {
    std::vector<Mark> own;
    for (const Mark &m : marks)
        if (m.pin == pin)
            own.push_back(m);
    return own;
}

struct WaveformTest : testing::Test {
    Waveform wave{4, 1e-3};
    WaveformTest() {
        wave.start(0x3F & ~0x04u, 0); // PIO0_2 low, the others high
        wave.takeFresh();
    }
};

TEST_F(WaveformTest, SlowEdgesAreKeptAtTheirTimes) {
    for (int i = 1; i <= 3; ++i)
        wave.change(2, i % 2, 0.5 * i);
    wave.settle(1.6);
    std::vector<Mark> expected = {{0, 2, 0}, {0.5, 2, 1}, {1.0, 2, 0}, {1.5, 2, 1}};
    EXPECT_EQ(ofPin(wave.marks(), 2), expected);
    EXPECT_EQ(ofPin(wave.marks(), 4), (std::vector<Mark>{{0, 4, 1}}));
}

// A character on the serial line: edges 8.7 us apart make one busy stretch, closed by the idle
// level it ends at once the line has been quiet for the quantum.
TEST_F(WaveformTest, AFastBurstIsOneBusyStretch) {
    double t = 0.25;
    wave.change(4, false, t);
    for (int i = 0; i < 9; ++i)
        wave.change(4, i % 2 == 0, t += 8.7e-6);
    double end = t;
    wave.settle(end + 0.5e-3);
    EXPECT_EQ(ofPin(wave.marks(), 4).size(), 2u) << "not closed before the quantum has passed";
    wave.settle(end + 1.5e-3);
    std::vector<Mark> expected = {{0, 4, 1}, {0.25, 4, Waveform::kBusy}, {end, 4, 1}};
    EXPECT_EQ(ofPin(wave.marks(), 4), expected);
    // Sent as it was made: the start edge, then the same mark turned busy, then the close.
    std::vector<Mark> fresh = {{0.25, 4, 0}, {0.25, 4, Waveform::kBusy}, {end, 4, 1}};
    EXPECT_EQ(wave.takeFresh(), fresh);
    EXPECT_TRUE(wave.takeFresh().empty());
}

TEST_F(WaveformTest, AnEdgeAfterAQuietGapEndsTheBusyStretch) {
    wave.change(2, true, 1.0);
    wave.change(2, false, 1.0002);
    wave.change(2, true, 1.0004);
    wave.change(2, false, 1.5); // no settle in between
    std::vector<Mark> expected = {
        {0, 2, 0}, {1.0, 2, Waveform::kBusy}, {1.0004, 2, 1}, {1.5, 2, 0}};
    EXPECT_EQ(ofPin(wave.marks(), 2), expected);
}

TEST_F(WaveformTest, TheWindowKeepsTheLevelAtItsStart) {
    wave.change(2, true, 1);
    wave.change(2, false, 2);
    wave.change(2, true, 7);
    wave.settle(7.5); // the window starts at 3.5, where the pin was low since 2
    std::vector<Mark> expected = {{2, 2, 0}, {7, 2, 1}};
    EXPECT_EQ(ofPin(wave.marks(), 2), expected);
    EXPECT_EQ(ofPin(wave.marks(), 0), (std::vector<Mark>{{0, 0, 1}}));
}

// The quantum's bounds, with a quantum and times that are exact in binary: an edge one quantum
// after the last mark, or after the last edge of a busy stretch, is apart from it, and so is
// the time one quantum after a busy stretch's last edge. A stretch closes at the level of its
// last edge, the one that made it busy included.
TEST(Waveform, OneQuantumApartIsApart) {
    Waveform wave{4, 0.5};
    wave.start(0, 0);
    wave.change(2, true, 0.5);   // one quantum after the mark at 0: a mark of its own
    wave.change(2, false, 0.75); // within it: the mark at 0.5 turns busy
    wave.change(2, true, 1.25);  // one quantum after the busy stretch's last edge
    wave.change(2, false, 1.75); // one quantum after the mark at 1.25
    wave.change(2, true, 2.0);   // busy, high at its end
    wave.settle(2.5);            // one quantum after the last edge
    std::vector<Mark> expected = {{0, 2, 0},    {0.5, 2, Waveform::kBusy},  {0.75, 2, 0},
                                  {1.25, 2, 1}, {1.75, 2, Waveform::kBusy}, {2.0, 2, 1}};
    EXPECT_EQ(ofPin(wave.marks(), 2), expected);
}

// A block may report an edge a cycle late, behind the mark before it: the marks stay in order.
TEST_F(WaveformTest, ALateEdgeNeverGoesBeforeTheMarkItFollows) {
    wave.change(2, true, 1.0);
    wave.change(2, false, 1.0 - 1e-9);
    wave.settle(2);
    std::vector<Mark> expected = {{0, 2, 0}, {1.0, 2, Waveform::kBusy}, {1.0, 2, 0}};
    EXPECT_EQ(ofPin(wave.marks(), 2), expected);
}

} // namespace
} // namespace lpc810web
