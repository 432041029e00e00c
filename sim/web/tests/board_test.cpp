#include "board.h"

#include <gtest/gtest.h>

namespace lpc810web {
namespace {

// Clicks that reach the board in the same moment of simulated time (two within one tick of the
// server) are still two presses the firmware can tell apart, each as long as the shortest.
TEST(Board, ClicksThatArriveTogetherStayApart) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/button.elf");
    lpc810sim::Simulator sim(image);
    Board board(sim, "button.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {});
    sim.run(0.1);
    std::vector<std::pair<double, bool>> edges;
    unsigned ledChanges = 0;
    sim.chip().pins().onChange([&](const lpc810sim::PinChange &c) {
        if (c.pin == 1)
            edges.push_back({c.seconds - 0.1, c.level});
        ledChanges += c.pin == 2;
    });
    for (const char *command : {"press PIO0_1", "release PIO0_1", "press PIO0_1", "release PIO0_1"})
        board.apply(*parseCommand(command), 0);
    sim.run(0.3);
    constexpr double kPress = Board::kShortestPress;
    const std::pair<double, bool> expected[] = {
        {0, false}, {kPress, true}, {2 * kPress, false}, {3 * kPress, true}};
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_NEAR(edges[i].first, expected[i].first, 1e-6) << i;
        EXPECT_EQ(edges[i].second, expected[i].second) << i;
    }
    EXPECT_EQ(ledChanges, 2u) << "the button example toggles its LED on PIO0_2 at each press";
}

} // namespace
} // namespace lpc810web
