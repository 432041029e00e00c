// The waveform of a whole run, written into a file that can seek and through a pipe that
// cannot.
#include "vcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace lpc810sim {
namespace {

// All a temporary file holds; it is closed.
std::string contents(FILE *file) {
    std::string text;
    std::rewind(file);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    return text;
}

// The file the demo's first 12.5 ms give: the MRT's last tick and the handler it runs come
// before the end of the run.
std::string demoWaveform(bool throughPipe, double &endSeconds) {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/section-table.elf");
    Simulator sim(image);
    std::string text;
    int fds[2] = {-1, -1};
    std::thread reader;
    FILE *out = nullptr;
    if (throughPipe) {
        EXPECT_EQ(pipe(fds), 0);
        out = fdopen(fds[1], "w");
        reader = std::thread([&] {
            char block[4096];
            for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
                text.append(block, size_t(n));
        });
    } else {
        out = std::tmpfile();
    }
    {
        VcdWriter vcd(sim, out);
        sim.run(12.5e-3);
        vcd.finish();
    }
    endSeconds = sim.seconds();
    if (throughPipe) {
        std::fclose(out);
        reader.join();
        close(fds[0]);
        return text;
    }
    return contents(out);
}

// The times of a file's body, in the order it gives them.
std::vector<uint64_t> times(const std::string &text) {
    std::vector<uint64_t> result;
    for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1))
        result.push_back(std::stoull(text.substr(at + 2)));
    return result;
}

TEST(Vcd, TheDumpEndsAtTheEndOfTheRun) {
    for (bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "through a pipe" : "into a file");
        double end = 0;
        std::string text = demoWaveform(throughPipe, end);
        std::vector<uint64_t> t = times(text);
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t.back(), VcdBody::nanoseconds(end));
        EXPECT_EQ(text.find('\n', text.rfind('#')), text.size() - 1) << "nothing after the end";
        EXPECT_GT(t[t.size() - 2], 12'000'000u) << "the last tick's changes";
        EXPECT_LT(t[t.size() - 2], t.back());
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    }
}

// A waveform begun in the middle of a run: `prepare` takes the simulator there.
std::string waveformFrom(const char *name, const std::function<void(Simulator &)> &prepare,
                         double until, double *begun = nullptr) {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + name);
    Simulator sim(image);
    prepare(sim);
    if (begun)
        *begun = sim.seconds();
    FILE *out = std::tmpfile();
    {
        VcdWriter vcd(sim, out);
        sim.run(until);
        vcd.finish();
    }
    return contents(out);
}

// The identifier code of the variable `name`, 0 if none is declared.
char code(const std::string &text, const std::string &name) {
    size_t at = text.find(" " + name + " $end\n");
    return at == std::string::npos ? 0 : text[text.rfind(' ', at - 1) + 1];
}

// A signal's level in $dumpvars, then its changes in the body: "1" then "0@12000"...
std::vector<std::string> levels(const std::string &text, char id) {
    std::vector<std::string> result;
    size_t body = text.find("$end\n", text.find("$dumpvars"));
    std::istringstream lines{text.substr(text.find("$dumpvars"))};
    std::string ns, line;
    for (size_t at = text.find("$dumpvars"); std::getline(lines, line); at += line.size() + 1) {
        if (line[0] == '#')
            ns = line.substr(1);
        else if (line.size() == 2 && line[1] == id)
            result.push_back(line.substr(0, 1) + (at > body ? "@" + ns : ""));
    }
    return result;
}

// The levels at the start are the chip's as the waveform begins, interrupts pending and the
// core asleep included; every interrupt that was enabled or pending is declared.
TEST(Vcd, BegunMidRunItStartsFromTheChipAsItIs) {
    // The demo stepped to where the MRT's request waits for its entry.
    double begun = 0;
    std::string pending = waveformFrom(
        "section-table.elf",
        [](Simulator &sim) {
            while (!(sim.core().pendingIrqs() & (1u << 10)))
                sim.step();
        },
        5e-3, &begun);
    std::vector<std::string> mrt = levels(pending, code(pending, "MRT"));
    ASSERT_GE(mrt.size(), 3u);
    EXPECT_EQ(mrt[0], "1") << "pending as it begins";
    ASSERT_EQ(mrt[1].substr(0, 2), "0@");
    EXPECT_NEAR(std::stod(mrt[1].substr(2)), begun * 1e9, 2000) << "taken at once";
    EXPECT_EQ(mrt[2].substr(0, 2), "1@") << "the next tick";
    // Only what is declared has a level.
    size_t from = pending.find("$dumpvars\n") + 10, to = pending.find("$end", from);
    for (size_t at = from; at < to; at += 3) {
        std::string declaration = "$var wire 1 ";
        declaration.append(1, pending[at + 1]).append(" ");
        EXPECT_NE(pending.find(declaration), std::string::npos) << pending.substr(at, 2);
    }

    // The low-power example in power-down, between two wake-ups half a second apart.
    std::string asleep = waveformFrom(
        "low-power-blink.elf", [](Simulator &sim) { sim.run(0.1); }, 0.6);
    std::vector<std::string> core = levels(asleep, code(asleep, "asleep"));
    ASSERT_GE(core.size(), 3u);
    EXPECT_EQ(core[0], "1");
    EXPECT_EQ(core[1].substr(0, 2), "0@") << "woken";
    EXPECT_EQ(core[2].substr(0, 2), "1@");

    // The button example enables pin interrupt 0, which nobody presses.
    std::string button = waveformFrom(
        "button.elf", [](Simulator &) {}, 50e-3);
    EXPECT_EQ(levels(button, code(button, "PININT0")), std::vector<std::string>{"0"});
    EXPECT_EQ(code(button, "PININT1"), 0) << "neither enabled nor pending";
}

} // namespace
} // namespace lpc810sim
