// The firmware images and examples that need no board file, saved part way through a run and
// loaded into a fresh board: from then on the two boards go on alike, every way the chip runs.
#include "simulator.h"
#include "ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lpc810sim {
namespace {

// A board with a serial terminal on the demo's pins and a logic analyser on every pad; what they
// see, the notes and the run's results go to one log.
struct Board {
    Image image;
    std::unique_ptr<Simulator> sim;
    Lpc810::TerminalPort *terminal = nullptr;
    std::vector<std::string> log;

    Board(const std::string &path, const Way &way)
        : image(loadImage(path)), sim(std::make_unique<Simulator>(image)) {
        sim->setTranslation(way.translated);
        sim->setFastForward(way.fastForward);
        sim->chip().notes().setSink([this](const std::string &n) { log.push_back("note: " + n); });
        sim->chip().pins().onChange([this](const PinChange &c) {
            char line[64];
            std::snprintf(line, sizeof line, "PIO0_%u=%d at %.9f", c.pin, c.level, c.seconds);
            log.emplace_back(line);
        });
        terminal = &sim->attachTerminal(
            115200, FrameFormat{},
            Terminal::Hooks{[this](uint8_t b, double s) {
                                char line[64];
                                std::snprintf(line, sizeof line, "serial %02X at %.9f", b, s);
                                log.emplace_back(line);
                            },
                            [this](Terminal::Error e, double) {
                                log.push_back(std::string("serial: ") + Terminal::name(e));
                            }});
        sim->expectInput({.pads = 0x3F, .terminals = {terminal}, .reset = false});
    }
    void runTo(double seconds) {
        Simulator::Result r = sim->run(seconds);
        log.push_back("run to " + std::to_string(seconds) + ": " + std::to_string(int(r)) +
                      " at cycle " + std::to_string(sim->cycles()));
        if (sim->exitReason())
            log.push_back("stopped: " + *sim->exitReason());
    }
    void send(const std::string &text, double seconds) {
        for (char c : text)
            terminal->send(uint8_t(c), seconds);
    }
};

struct ImageCase {
    const char *image; // in the firmware build's folder, without .elf
    double save, end;  // seconds
    // What comes from outside, given to the first board before it runs (what is still queued at
    // the save comes with the state) and to both after the save.
    std::function<void(Board &)> before = [](Board &) {}, after = [](Board &) {};
    const char *inputs = ""; // how the inputs are made, for the test's name
};

// Bytes drawn at random, each at a moment drawn at random in [from, to).
void randomText(Board &b, unsigned seed, double from, double to) {
    std::mt19937 random(seed);
    for (int n = 0; n < 40; ++n)
        b.terminal->send(uint8_t(std::uniform_int_distribution<int>(' ', '~')(random)),
                         std::uniform_real_distribution<double>(from, to)(random));
}

// Presses and bounces of PIO0_1 at moments drawn at random in [from, to), in order of time.
void randomPresses(Board &b, unsigned seed, double from, double to) {
    std::mt19937 random(seed);
    std::vector<double> times(24);
    for (double &t : times)
        t = std::uniform_real_distribution<double>(from, to)(random);
    std::sort(times.begin(), times.end());
    for (size_t n = 0; n < times.size(); ++n)
        b.sim->drivePin(times[n], 1, int(n % 2));
}

const ImageCase kImages[] = {
    {"section-table", 1.25, 2.3},
    {"blink", 0.7, 1.6},
    {"echo-irq", 0.0501, 0.2, [](Board &b) { b.send("hello, there\n", 0.05); },
     [](Board &b) { b.send("again\r", 0.1); }},
    {"low-power-blink", 1.02, 2.5},
    {"button", 0.0305, 0.2,
     [](Board &b) {
         b.sim->drivePin(0.03, 1, 0);
         b.sim->drivePin(0.03001, 1, 1); // a bounce
         b.sim->drivePin(0.03002, 1, 0);
     },
     [](Board &b) {
         b.sim->drivePin(0.08, 1, 1);
         b.sim->drivePin(0.12, 1, 0);
     }},
    {"test-watchdog-reset", 0.05, 0.4},
    {"test-reset-causes", 0.0003, 0.05},
    {"test-usart1-hello", 0.0003, 0.01},
    {"test-systick-loop", 0.01, 0.1},
    {"test-print-then-sleep", 0.0005, 0.05},
    {"test-polled-echo", 0.0301, 0.1, [](Board &b) { b.send("abc", 0.03); },
     [](Board &b) { b.send("xyz", 0.06); }},
    {"test-sleep-until-received", 0.0201, 0.1, [](Board &b) { b.send("a", 0.02); },
     [](Board &b) { b.send("b", 0.05); }},
    {"echo-irq", 0.1, 0.3, [](Board &b) { randomText(b, 1, 0.01, 0.2); },
     [](Board &b) { randomText(b, 2, 0.15, 0.25); }, "random"},
    {"button", 0.1, 0.3, [](Board &b) { randomPresses(b, 3, 0.01, 0.1); },
     [](Board &b) { randomPresses(b, 4, 0.1, 0.25); }, "random"},
};

void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << c.image << (*c.inputs ? ", " : "") << c.inputs;
}

using Param = std::tuple<ImageCase, Way>;
class LoadedBoard : public ::testing::TestWithParam<Param> {};

// Saved at the case's moment and at moments drawn at random before it, wherever the firmware
// happens to be then; and the board it was saved from, taken back there once it has run on,
// runs on again as it did, without giving a note twice.
TEST_P(LoadedBoard, GoesOnAsTheBoardItWasSavedFrom) {
    const auto &[c, way] = GetParam();
    std::string path = std::string(LPC810_FIRMWARE_DIR) + "/" + c.image + ".elf";
    std::mt19937 random(2027);
    std::vector<double> saves{c.save};
    for (int n = 0; n < 6; ++n)
        saves.push_back(std::uniform_real_distribution<double>(0, c.save)(random));
    for (double save : saves) {
        SCOPED_TRACE("saved at " + std::to_string(save) + " s");
        Board first(path, way), second(path, way);
        c.before(first);
        first.runTo(save);
        std::vector<uint8_t> bytes = first.sim->saveState();
        size_t mark = first.log.size();
        second.log.clear();
        second.sim->loadState(bytes);
        EXPECT_TRUE(second.sim->saveState() == bytes) << "saved again as loaded";
        auto goOn = [&](Board &b) {
            b.runTo(c.save);
            c.after(b);
            b.runTo((c.save + c.end) / 2);
            b.runTo(c.end);
        };
        goOn(first);
        goOn(second);
        std::vector<std::string> ahead(first.log.begin() + long(mark), first.log.end());
        EXPECT_EQ(ahead, second.log);
        EXPECT_TRUE(std::any_of(ahead.begin(), ahead.end(), [](const std::string &l) {
            return l.rfind("run to", 0) != 0;
        })) << "nothing happened after the save";
        EXPECT_EQ(first.sim->cycles(), second.sim->cycles());
        std::vector<uint8_t> end = first.sim->saveState();
        EXPECT_TRUE(end == second.sim->saveState()) << "the states differ";

        first.log.clear();
        first.sim->loadState(bytes);
        goOn(first);
        std::erase_if(ahead, [](const std::string &l) { return l.rfind("note: ", 0) == 0; });
        EXPECT_EQ(first.log, ahead) << "taken back";
        EXPECT_TRUE(first.sim->saveState() == end) << "taken back, the state differs at the end";
    }
}

std::string paramName(const ::testing::TestParamInfo<Param> &info) {
    const auto &[c, way] = info.param;
    std::string name = std::string(c.image) + (*c.inputs ? "_" : "") + c.inputs +
                       (way.translated ? "_translated" : "_interpreted") +
                       (way.fastForward ? "" : "_stepped");
    for (char &ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Images, LoadedBoard,
                         ::testing::Combine(::testing::ValuesIn(kImages),
                                            ::testing::ValuesIn(kWays)),
                         paramName);

} // namespace
} // namespace lpc810sim
