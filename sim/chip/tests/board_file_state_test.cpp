// The examples with a board file, saved part way and loaded into a fresh board: both go on with
// the same serial output and the same bus trace, to the same state, every way the core runs.
#include "board_clock.h"
#include "board_file.h"
#include "example_board.h"
#include "resumes.h"
#include "simulator.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

struct Way {
    bool translated, fastForward;
};
constexpr Way kWays[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// The board as the command builds it, with its terminal and its buses traced.
struct Rig {
    Simulator sim;
    BoardClock clock{sim.chip()};
    std::unique_ptr<lpc810board::Board> parts;
    std::string serial;
    std::vector<std::string> trace;

    Rig(const Image &image, const std::string &board, const Way &way) : sim(image) {
        Lpc810 &chip = sim.chip();
        parts = lpc810board::Board::load(
            board,
            {[&chip](const std::string &pin) -> lpc810board::Net & { return chip.pins().net(pin); },
             clock, [](const std::string &) {}, [](const std::string &) {}});
        parts->traceBuses([this](double s, const std::string &text) {
            trace.push_back(std::to_string(s) + " " + text);
        });
        sim.attachState(boardState(clock, parts.get()));
        sim.attachTerminal(115200, FrameFormat{},
                           Terminal::Hooks{[this](uint8_t b, double) { serial += char(b); }, {}});
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
    }
};

TEST(BoardState, ExamplesGoOnWithTheirPartsAndBusTrace) {
    const struct {
        const char *example;
        double cut, end; // the cut in mid-transfer or with a part busy
    } cases[] = {
        {"i2c-temperature", 1.0005, 2.2},
        {"eeprom-counter", 0.003, 0.03},
        {"spi-leds", 0.1234, 0.4},
        {"spi-flash", 0.0207, 0.2},
    };
    for (const auto &c : cases) {
        Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + c.example + ".elf");
        std::string board = exampleBoard(c.example);
        for (const Way &way : kWays) {
            SCOPED_TRACE(std::string(c.example) +
                         (way.translated ? " translated" : " interpreted") +
                         (way.fastForward ? "" : ", no fast-forward"));
            Rig straight(image, board, way), loaded(image, board, way);
            straight.sim.run(c.cut);
            loaded.sim.loadState(straight.sim.saveState());
            size_t serial = straight.serial.size(), trace = straight.trace.size();
            straight.sim.run(c.end);
            loaded.sim.run(c.end);
            EXPECT_EQ(loaded.sim.saveState(), straight.sim.saveState());
            EXPECT_EQ(loaded.serial, straight.serial.substr(serial));
            EXPECT_EQ(loaded.trace,
                      std::vector<std::string>(straight.trace.begin() + ptrdiff_t(trace),
                                               straight.trace.end()));
            EXPECT_FALSE(loaded.trace.empty()) << "no bus traffic after the cut";
        }
    }
}

} // namespace
} // namespace lpc810sim
