/*
 * Checks the scenario reader from the outside: YAML text goes to a real file, loadScenario reads
 * it back, and the test compares the resulting Scenario or the message of the ScenarioError. The
 * fixture supplies one scratch path per process, which the cases of a test overwrite in turn, so a
 * result belongs to the text written last. Accepted files are checked field by field, refused ones
 * by a table of texts and message fragments. parseValue is tested apart from the fixture, as it
 * needs no file.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lpc810scenario {
namespace {

// A scenario file written to a scratch directory for each case.
class ScenarioFile : public testing::Test {
  protected:
    std::string write(const std::string &text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Opening truncates, so a short case keeps nothing of a longer one
        // before it.
        std::ofstream(path_) << text;
        return path_;
    }
    // Turns a refusal into its message. Only ScenarioError is caught: an exception of another type
    // escapes and fails the test.
    std::string error(const std::string &text) {
        try {
            loadScenario(write(text));
        } catch (const ScenarioError &e) {
            return e.what();
        }
        // Stands for a file that was accepted. It does not begin with the scratch path, so the
        // prefix check in the refusal test fails on it.
        return "(loaded)";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A folder per test process: ctest runs the tests of this fixture side by side.
    std::string dir_ = [] {
        std::string dir = testing::TempDir() + "scenario-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    // Must stay declared after dir_: members are initialised in declaration order, and this one is
    // built from it.
    std::string path_ = dir_ + "case.yaml";
};

TEST_F(ScenarioFile, ReadsTheStepsTheirTimeoutsAndTheRunsOptions) {
    Scenario s = loadScenario(write(R"yaml(image: app.elf
options: {board: board.yaml, baud: 9600, no-jit: true, drive: [PIO0_1=0@1s, PIO0_1=1@2s]}
timeout: 2s
steps:
  - wait-serial: {regex: "v=(\\d+)", usart: 1, as: [v]}
    timeout: 500ms
  - press: {part: keys, pin: P3, for: 20ms}
  - reset
  - drive: PIO0_2=z
  - expect-frequency: {pin: PIO0_2, hz: 5, tolerance: 1%, over: 1s}
  - write: {symbol: counter, value: "${v}"}
)yaml"));
    EXPECT_EQ(s.name, "case");
    EXPECT_EQ(s.image, dir_ + "app.elf");
    // The file's order is kept. A true option becomes a bare flag, a list repeats its flag per
    // item, and only the board's path gains the directory.
    EXPECT_EQ(s.options, (std::vector<std::string>{"--board", dir_ + "board.yaml", "--baud", "9600",
                                                   "--no-jit", "--drive", "PIO0_1=0@1s", "--drive",
                                                   "PIO0_1=1@2s"}));
    // An assertion that ends the test, since the indexing below would run past a shorter vector.
    ASSERT_EQ(s.steps.size(), 6u);
    const Step &wait = s.steps[0];
    EXPECT_EQ(wait.label, "wait-serial {regex: \"v=(\\\\d+)\", usart: 1, as: [v]}");
    EXPECT_TRUE(wait.regex);
    EXPECT_EQ(wait.text, "v=(\\d+)");
    EXPECT_EQ(wait.usart, 1u);
    EXPECT_EQ(wait.names, std::vector<std::string>{"v"});
    // The step's own 500ms wins over the file's 2s, which the press step below, having none,
    // receives.
    EXPECT_EQ(wait.timeout, 0.5);
    EXPECT_EQ(wait.line, 5u);
    EXPECT_EQ(s.steps[1].part, "keys");
    EXPECT_EQ(s.steps[1].partPin, "P3");
    EXPECT_DOUBLE_EQ(s.steps[1].seconds, 0.02);
    EXPECT_EQ(s.steps[1].timeout, 2);
    EXPECT_EQ(s.steps[2].kind, Step::Kind::Reset);
    // A drive without a time gets "@0s" appended.
    EXPECT_EQ(s.steps[3].text, "PIO0_2=z@0s");
    EXPECT_TRUE(s.steps[4].tolerance.relative);
    // The amount stays in percent: Tolerance::admits divides by 100, so 1% of 5 Hz gives 0.05 and
    // admits 4.95 to 5.05.
    EXPECT_EQ(s.steps[4].tolerance.amount, 1);
    // Step starts with a size of 4, so the reader has to set 0 for a symbol written without one.
    EXPECT_EQ(s.steps[5].size, 0u); // the symbol's own
}

// An image given to the reader (the test command's --image) is run whether or not the file names
// one; a file's own is beside the file.
TEST_F(ScenarioFile, TakesTheImageGivenInPlaceOfTheFiles) {
    // A given image comes back unchanged, even a relative one, whereas the file's own gains the
    // scratch directory.
    struct Case {
        const char *text, *given;
        std::string image;
    } cases[] = {
        {"image: app.elf\nsteps: [wait: 1s]\n", "", dir_ + "app.elf"},
        {"image: app.elf\nsteps: [wait: 1s]\n", "build/firmware/hello.elf",
         "build/firmware/hello.elf"},
        {"steps: [wait: 1s]\n", "/b/hello.elf", "/b/hello.elf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadScenario(write(c.text), c.given).image, c.image) << c.text << c.given;
}

// Every error names the file and the line of what is wrong.
TEST_F(ScenarioFile, RefusesWhatItCannotRun) {
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"steps: [wait: 1s]\n", ":1: no image: give the firmware's ELF file"},
        {"image: a.elf\n", ":1: steps: give a list of steps"},
        {"image: a.elf\nsteps: []\n", ":2: steps: give a list of steps"},
        {"image: a.elf\nimages: b\nsteps: [wait: 1s]\n", ":2: unknown key 'images'"},
        {"image: a.elf\nsteps:\n  - wait-seriall: x\n",
         ":3: unknown step 'wait-seriall': give one of wait-serial, "},
        {"image: a.elf\nsteps:\n  - wait: 1s\n    send: x\n",
         ":4: one step per list item: 'send' after 'wait'"},
        {"image: a.elf\nsteps:\n  - wait: 1 s\n",
         ":3: '1 s' is not a time: give a number with us, ms, s, min or h"},
        {"image: a.elf\nsteps:\n  - wait-pin: {pin: PIO0_6, level: 1}\n",
         ":3: pin: 'PIO0_6' is not one of PIO0_0 to PIO0_5"},
        {"image: a.elf\nsteps:\n  - wait-pin: {pin: PIO0_1}\n",
         "wait-pin: give level: 0 or 1, or edge"},
        {"image: a.elf\nsteps:\n  - wait-pin: {pin: PIO0_1, edge: up}\n",
         "edge: 'up': give rising, falling or any"},
        {"image: a.elf\nsteps:\n  - wait-serial: {text: a, regex: b}\n",
         "wait-serial: give the text, or one of text: and regex:"},
        {"image: a.elf\nsteps:\n  - wait-serial: {text: a, as: [x]}\n",
         "as: give a list of names for the regex's groups"},
        {"image: a.elf\nsteps:\n  - send: {text: a, usart: 2}\n", "usart: give 0 or 1"},
        {"image: a.elf\nsteps:\n  - drive: PIO0_1=2\n",
         ":3: drive: 'PIO0_1=2': expected PIO0_n=0|1|z"},
        {"image: a.elf\nsteps:\n  - press: {part: keys, pin: P8}\n",
         "pin: 'P8' is not one of the part's P0 to P7"},
        {"image: a.elf\nsteps:\n  - set: {part: s, temperature: warm}\n",
         "temperature: 'warm' is not a number"},
        {"image: a.elf\nsteps:\n  - set: {part: s, fault: loose}\n",
         "fault: 'loose': give nack, hold-sda or none"},
        {"image: a.elf\nsteps:\n  - write: {address: 0x10000000}\n", "write: give value"},
        {"image: a.elf\nsteps:\n  - write: {symbol: a, address: 4, value: 1}\n",
         "give one of symbol:, address: and register:"},
        {"image: a.elf\nsteps:\n  - expect-value: {register: r0, value: 1, size: 2}\n",
         "size: give 1, 2 or 4 bytes of memory"},
        {"image: a.elf\nsteps:\n  - expect-value: {address: 0x4, value: 0x1FFFFFFFF}\n",
         "value: '0x1FFFFFFFF' is not an integer"},
        {"image: a.elf\nsteps:\n  - expect-frequency: {pin: PIO0_2, hz: 5, over: 0s}\n",
         "over: give a time longer than 0"},
        {"image: a.elf\nsteps:\n  - expect-duty: {pin: PIO0_2, percent: 50, over: 1s, tolerance: "
         "-1}\n",
         "tolerance: give an amount"},
        {"image: a.elf\nsteps:\n  - expect-edges: {pin: PIO0_2, count: 5, over: 1s, within: 1}\n",
         ":3: expect-edges: unknown key 'within' (give pin count tolerance over)"},
        {"image: a.elf\nsteps:\n  - expect-power: asleep\n",
         "give active, sleep, deep-sleep, power-down or deep-power-down"},
        {"image: a.elf\nsteps:\n  - wait: [1s\n", "end of sequence flow not found"},
    };
    for (const Case &c : cases) {
        std::string e = error(c.text);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(e.rfind(path_, 0), 0u) << c.text << e;
        // Fragments that begin with a number such as ":3:" pin the line too; the others check the
        // wording alone.
        EXPECT_NE(e.find(c.error), std::string::npos) << c.text << "gave: " << e;
    }
}

// The accepted range is that of 32 bits, signed or unsigned: 0x100000000 is one too high and
// -0x80000001 one too low.
TEST(ScenarioValue, TakesDecimalHexAndNegativeIntegers) {
    EXPECT_EQ(parseValue("42"), 42u);
    EXPECT_EQ(parseValue("0x1F"), 31u);
    EXPECT_EQ(parseValue("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(parseValue("0xFFFFFFFF"), 0xFFFFFFFFu);
    // This tests whether the optional holds a value, not the value: text wrongly read as 0 would
    // still fail here.
    for (const char *bad : {"", "1x", "0x100000000", "-0x80000001", "five"})
        EXPECT_FALSE(parseValue(bad)) << bad;
}

} // namespace
} // namespace lpc810scenario
