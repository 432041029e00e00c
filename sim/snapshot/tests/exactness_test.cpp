// A board saved at one time and loaded into a fresh board runs on as the board that never
// stopped: the same state to the byte, instructions, cycles, pin changes, serial bytes and notes,
// for the demo and every example with its board file and inputs, every way the core runs.
#include "board_clock.h"
#include "board_file.h"
#include "example_board.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <tuple>

using namespace lpc810sim;

namespace {

const std::string kFirmware = LPC810_FIRMWARE_DIR, kExamples = LPC810_EXAMPLES_DIR;

struct Send {
    double seconds;
    std::string text;
};
struct Drive {
    double seconds;
    unsigned pin;
    int level;        // 0, 1, -1 released; kVolts: `volts`
    double volts = 0; // and its slope in V/s
    double slope = 0;
};
constexpr int kVolts = 2;

struct Case {
    const char *name;
    const char *image;
    const char *board; // the example whose board file it has, "" for none
    double cut, end;
    std::vector<Send> sends;
    std::vector<Drive> drives;
};

// A square wave on `pin` from `from` to `to`: high for `high` seconds every `period`.
std::vector<Drive> square(unsigned pin, double from, double to, double period, double high) {
    std::vector<Drive> d;
    for (double t = from; t < to; t += period) {
        d.push_back({t, pin, 1});
        d.push_back({t + high, pin, 0});
    }
    return d;
}

const Case kCases[] = {
    {"demo", "section-table", "", 0.35, 1.0, {}, {}},
    {"demo_noclock", "section-table-noclock", "", 0.35, 1.0, {}, {}},
    {"region_table", "region-table", "", 0.35, 1.0, {}, {}},
    {"bounds_byte", "bounds-byte", "", 0.35, 1.0, {}, {}},
    {"bounds_word", "bounds-word", "", 0.35, 1.0, {}, {}},
    {"blink", "blink", "", 0.27, 0.8, {}, {}},
    // Cut while the line is on its way in.
    {"echo", "echo", "", 0.0201, 0.1, {{0.02, "abc\n"}, {0.05, "second line\r"}}, {}},
    {"echo_irq", "echo-irq", "", 0.0202, 0.1, {{0.02, "a burst at full speed\n"}}, {}},
    // Cut between the bounces, while the input filter counts.
    {"button",
     "button",
     "",
     0.10001,
     0.4,
     {},
     {{0.1, 1, 0}, {0.10001, 1, 1}, {0.10002, 1, 0}, {0.25, 1, -1}}},
    {"low_power_blink", "low-power-blink", "", 0.33, 1.2, {}, {}},
    {"i2c_temperature", "i2c-temperature", "i2c-temperature", 1.0005, 2.2, {}, {}},
    {"eeprom_counter", "eeprom-counter", "eeprom-counter", 0.003, 0.02, {}, {}},
    {"spi_leds", "spi-leds", "spi-leds", 0.1234, 0.5, {}, {}},
    {"spi_flash", "spi-flash", "spi-flash", 0.0207, 0.2, {}, {}},
    // Cut while the input ramps up across the ladder.
    {"threshold",
     "threshold",
     "",
     0.19,
     0.6,
     {},
     {{0.1, 0, kVolts, 0, 16.5}, {0.3, 0, kVolts, 3.3, -16.5}, {0.5, 0, kVolts, 0}}},
    {"pwm_dimmer", "pwm-dimmer", "", 0.2345, 0.6, {}, {}},
    {"servo", "servo", "", 0.1001, 0.3, {{0.1, "1200\r\n"}, {0.15, "2500\n"}, {0.2, "x1\n"}}, {}},
    {"pulse_capture", "pulse-capture", "", 0.0105, 0.03, {}, square(1, 0.01, 0.025, 0.003, 0.0015)},
    // Cut in the middle of the IAP's write of the page.
    {"flash_settings", "flash-settings", "", 0.0502, 0.2, {{0.05, "7"}}, {}},
};

struct Mode {
    bool translated, fastForward;
    std::string name() const {
        return std::string(translated ? "translated" : "interpreted") +
               (fastForward ? "" : "_no_fast_forward");
    }
};
const Mode kModes[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// What a run shows on the outside.
struct Seen {
    std::string serial[2];
    std::vector<std::tuple<double, unsigned, int>> pins;
    std::vector<std::string> notes;
};

// The board as the command builds it: the chip, the board file's parts, USART0's and USART1's
// terminals, what it sees.
struct Rig {
    Simulator sim;
    BoardClock clock{sim.chip()};
    std::unique_ptr<lpc810board::Board> parts;
    Lpc810::TerminalPort *terminals[2];
    Seen seen;

    Rig(const Image &image, const Case &c, Mode mode) : sim(image) {
        Lpc810 &chip = sim.chip();
        if (*c.board)
            parts = lpc810board::Board::load(
                exampleBoard(c.board), {[&chip](const std::string &pin) -> lpc810board::Net & {
                                            return chip.pins().net(pin);
                                        },
                                        clock, [](const std::string &) {},
                                        [&chip](const std::string &p) { chip.notes().once(p); }});
        sim.attachState(boardState(clock, parts.get()));
        auto hooks = [this](unsigned u) {
            return Terminal::Hooks{[this, u](uint8_t b, double) { seen.serial[u] += char(b); },
                                   [](Terminal::Error, double) {}};
        };
        FrameFormat frame;
        terminals[0] = &sim.attachTerminal(115200, frame, hooks(0));
        terminals[1] =
            &chip.attachTerminal(PinFunction::U1Txd, PinFunction::U1Rxd, 115200, frame, hooks(1));
        chip.pins().onChange(
            [this](const PinChange &p) { seen.pins.emplace_back(p.seconds, p.pin, int(p.level)); });
        chip.notes().setSink([this](const std::string &n) { seen.notes.push_back(n); });
        sim.setTranslation(mode.translated);
        sim.setFastForward(mode.fastForward);
    }

    void schedule(const Case &c) {
        for (const Send &s : c.sends)
            for (char b : s.text)
                terminals[0]->send(uint8_t(b), s.seconds);
        for (const Drive &d : c.drives)
            if (d.level == kVolts)
                sim.driveVolts(d.seconds, d.pin, d.volts, d.slope);
            else
                sim.drivePin(d.seconds, d.pin, d.level);
    }
};

// Where two states part: the section the first differing byte is in, found by the mark that
// begins it (its name's length as 8 bytes, then the name), and the byte's place in it.
std::string firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return "";
    auto name = [&](size_t p) -> std::string {
        uint64_t n = 0;
        std::memcpy(&n, &a[p], 8);
        if (n == 0 || n > 32 || p + 8 + n > a.size())
            return "";
        std::string s(a.begin() + ptrdiff_t(p + 8), a.begin() + ptrdiff_t(p + 8 + n));
        for (char c : s)
            if (!(std::islower(uint8_t(c)) || std::isdigit(uint8_t(c)) || c == '_' || c == '.'))
                return "";
        return s;
    };
    for (size_t p = std::min(at, a.size() >= 8 ? a.size() - 8 : 0) + 1; p-- > 0;)
        if (std::string s = name(p); !s.empty())
            return "section " + s + ", byte " + std::to_string(at - p) + " of it (" +
                   std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes)";
    return "byte " + std::to_string(at) + ", before any section";
}

std::vector<Image> images() {
    std::vector<Image> all;
    for (const Case &c : kCases)
        all.push_back(loadImage(kFirmware + "/" + c.image + ".elf"));
    return all;
}
const Image &imageOf(const Case &c) {
    static const std::vector<Image> all = images();
    return all[size_t(&c - kCases)];
}

// Where a board loaded with `saved` first parts from the one that never stopped, in a hundred
// steps from the cut: the step's time and the first difference then.
std::string parting(const Case &c, double cut, const std::vector<uint8_t> &saved, Mode saving,
                    Mode loading) {
    Rig straight(imageOf(c), c, saving), loaded(imageOf(c), c, loading);
    straight.schedule(c);
    straight.sim.run(cut);
    loaded.sim.loadState(saved);
    for (int i = 1; i <= 100; ++i) {
        double t = cut + (c.end - cut) * i / 100;
        straight.sim.run(t);
        loaded.sim.run(t);
        if (std::string d = firstDifference(loaded.sim.saveState(), straight.sim.saveState());
            !d.empty())
            return "they part by " + std::to_string(t) + " s, at " + d;
    }
    return "";
}

// The board that never stopped against one saved at `cut` (running `saving`) and loaded into
// a fresh board (running `loading`), both at `end`.
void expectExact(const Case &c, double cut, Mode saving, Mode loading) {
    const Image &image = imageOf(c);
    Rig straight(image, c, loading);
    straight.schedule(c);
    straight.sim.run(c.end);

    Rig first(image, c, saving);
    first.schedule(c);
    first.sim.run(cut);
    std::vector<uint8_t> saved = first.sim.saveState();
    Rig second(image, c, loading);
    second.sim.loadState(saved);
    ASSERT_EQ(firstDifference(second.sim.saveState(), saved), "") << "as loaded";
    second.sim.run(c.end);

    std::string end = firstDifference(second.sim.saveState(), straight.sim.saveState());
    EXPECT_EQ(end, "") << parting(c, cut, saved, saving, loading);
    EXPECT_EQ(second.sim.core().instructions(), straight.sim.core().instructions());
    EXPECT_EQ(second.sim.cycles(), straight.sim.cycles());
    EXPECT_EQ(second.sim.exitReason(), straight.sim.exitReason());
    for (unsigned u : {0u, 1u})
        EXPECT_EQ(first.seen.serial[u] + second.seen.serial[u], straight.seen.serial[u])
            << "USART" << u;
    auto pins = first.seen.pins;
    pins.insert(pins.end(), second.seen.pins.begin(), second.seen.pins.end());
    EXPECT_EQ(pins, straight.seen.pins);
    auto notes = first.seen.notes;
    notes.insert(notes.end(), second.seen.notes.begin(), second.seen.notes.end());
    EXPECT_EQ(notes, straight.seen.notes);
}

class Exactness : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(Exactness, SavedAndLoadedRunsOnAsTheBoardThatNeverStopped) {
    const Case &c = kCases[std::get<0>(GetParam())];
    Mode mode = kModes[std::get<1>(GetParam())];
    expectExact(c, c.cut, mode, mode);
}

INSTANTIATE_TEST_SUITE_P(EveryImageEveryWay, Exactness,
                         testing::Combine(testing::Range<size_t>(0, std::size(kCases)),
                                          testing::Range<size_t>(0, std::size(kModes))),
                         [](const testing::TestParamInfo<Exactness::ParamType> &info) {
                             return std::string(kCases[std::get<0>(info.param)].name) + "_" +
                                    kModes[std::get<1>(info.param)].name();
                         });

// Random cut points, the saving board and the loading one each in a random way of running.
class RandomCuts : public testing::TestWithParam<size_t> {};

TEST_P(RandomCuts, AnyCutInAnyWay) {
    const Case &c = kCases[GetParam()];
    std::mt19937_64 random(0x5eed + GetParam());
    for (int i = 0; i < 6; ++i) {
        double cut = std::uniform_real_distribution<double>(0, c.end)(random);
        Mode saving = kModes[random() % std::size(kModes)],
             loading = kModes[random() % std::size(kModes)];
        SCOPED_TRACE("cut at " + std::to_string(cut) + " s, saved " + saving.name() + ", loaded " +
                     loading.name());
        expectExact(c, cut, saving, loading);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryImage, RandomCuts, testing::Range<size_t>(0, std::size(kCases)),
                         [](const testing::TestParamInfo<size_t> &info) {
                             return std::string(kCases[info.param].name);
                         });

} // namespace
