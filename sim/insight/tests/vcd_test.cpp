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

struct Recorded {
    std::string text;
    double begun, end; // the simulated seconds at the waveform's start and at its end
};

// The waveform of image `name` from where `prepare` takes the simulator up to `until`, into a
// temporary file or through a pipe.
Recorded record(const char *name, double until, bool throughPipe = false,
                const std::function<void(Simulator &)> &prepare = {}) {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + name);
    Simulator sim(image);
    if (prepare)
        prepare(sim);
    Recorded r{"", sim.seconds(), 0};
    int fds[2] = {-1, -1};
    std::thread reader;
    FILE *out = nullptr;
    if (throughPipe) {
        EXPECT_EQ(pipe(fds), 0);
        out = fdopen(fds[1], "w");
        reader = std::thread([&] {
            char block[4096];
            for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
                r.text.append(block, size_t(n));
        });
    } else {
        out = std::tmpfile();
    }
    {
        VcdWriter vcd(sim, out);
        sim.run(until);
        vcd.finish();
    }
    r.end = sim.seconds();
    if (!throughPipe) {
        r.text = contents(out);
        return r;
    }
    std::fclose(out);
    reader.join();
    close(fds[0]);
    return r;
}

// The times of a file's body, in the order it gives them.
std::vector<uint64_t> times(const std::string &text) {
    std::vector<uint64_t> result;
    for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1))
        result.push_back(std::stoull(text.substr(at + 2)));
    return result;
}

// The demo's first 12.5 ms: the MRT's last tick and the handler it runs come before the end of
// the run.
TEST(Vcd, TheDumpEndsAtTheEndOfTheRun) {
    for (bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "through a pipe" : "into a file");
        Recorded r = record("section-table.elf", 12.5e-3, throughPipe);
        std::vector<uint64_t> t = times(r.text);
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t.back(), VcdBody::nanoseconds(r.end));
        EXPECT_EQ(r.text.find('\n', r.text.rfind('#')), r.text.size() - 1)
            << "nothing after the end";
        EXPECT_GT(t[t.size() - 2], 12'000'000u) << "the last tick's changes";
        EXPECT_LT(t[t.size() - 2], t.back());
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    }
}

// The identifier code of the variable `name`, 0 if none is declared.
char code(const std::string &text, const std::string &name) {
    std::istringstream lines{text.substr(0, text.find("$enddefinitions"))};
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("$var wire 1 ", 0) == 0 && line.substr(14) == name + " $end")
            return line[12];
    return 0;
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
    Recorded r = record("section-table.elf", 5e-3, false, [](Simulator &sim) {
        while (!(sim.core().pendingIrqs() & (1u << 10)))
            sim.step();
    });
    const std::string &pending = r.text;
    std::vector<std::string> mrt = levels(pending, code(pending, "MRT"));
    ASSERT_GE(mrt.size(), 3u);
    EXPECT_EQ(mrt[0], "1") << "pending as it begins";
    ASSERT_EQ(mrt[1].substr(0, 2), "0@");
    EXPECT_NEAR(std::stod(mrt[1].substr(2)), r.begun * 1e9, 2000) << "taken at once";
    EXPECT_EQ(mrt[2].substr(0, 2), "1@") << "the next tick";
    // Only what is declared has a level.
    size_t from = pending.find("$dumpvars\n") + 10, to = pending.find("$end", from);
    for (size_t at = from; at < to; at += 3) {
        std::string declaration = "$var wire 1 ";
        declaration.append(1, pending[at + 1]).append(" ");
        EXPECT_NE(pending.find(declaration), std::string::npos) << pending.substr(at, 2);
    }

    // The low-power example in power-down, between two wake-ups half a second apart.
    std::string asleep =
        record("low-power-blink.elf", 0.6, false, [](Simulator &sim) { sim.run(0.1); }).text;
    std::vector<std::string> core = levels(asleep, code(asleep, "asleep"));
    ASSERT_GE(core.size(), 3u);
    EXPECT_EQ(core[0], "1");
    EXPECT_EQ(core[1].substr(0, 2), "0@") << "woken";
    EXPECT_EQ(core[2].substr(0, 2), "1@");

    // The button example enables pin interrupt 0, which nobody presses.
    std::string button = record("button.elf", 50e-3).text;
    EXPECT_EQ(levels(button, code(button, "PININT0")), std::vector<std::string>{"0"});
    EXPECT_EQ(code(button, "PININT1"), 0) << "neither enabled nor pending";
}

} // namespace
} // namespace lpc810sim
