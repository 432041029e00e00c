// The instruction trace of stepped runs, read as its reader would: the lines that end a stretch
// of time (an exception return, a tail-chain, time asleep) end where the next line starts, and
// a return names the place the next instruction is at.
#include "insn_trace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lpc810sim {
namespace {

struct Line {
    uint64_t cycle;
    std::string rest; // after the cycle
};

struct TracedRun {
    std::vector<Line> lines;
    uint64_t cycles; // at the end of the run

    TracedRun(const std::string &name, double seconds) {
        Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + name);
        Simulator sim(image);
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        {
            InsnTrace trace(image, out, std::nullopt, std::nullopt);
            Stepper stepper(sim);
            stepper.add(trace);
            stepper.run(seconds);
            trace.finish();
        }
        std::fclose(out);
        std::istringstream in{std::string(text, size)};
        std::free(text);
        for (std::string line; std::getline(in, line);) {
            size_t end = line.find_first_not_of(' ');
            end = line.find(' ', end);
            lines.push_back(Line{std::stoull(line.substr(0, end)), line.substr(end + 1)});
        }
        cycles = sim.core().cycles();
    }
};

// "main+0x14" of an instruction line ("00000184 main+0x14   F7FF FFE3 bl #0x14e"), "" for
// the others.
std::string where(const Line &line) {
    if (line.rest.size() < 10 || line.rest.find_first_not_of("0123456789ABCDEF") != 8)
        return "";
    size_t from = line.rest.find_first_not_of(' ', 8);
    return line.rest.substr(from, line.rest.find(' ', from) - from);
}

TEST(InsnTrace, StretchesOfTimeEndWhereTheNextLineStarts) {
    const struct {
        const char *image;
        double seconds;
        const char *kind; // the lines looked at, and at least how many of them
        size_t atLeast;
    } rows[] = {
        {"test-call-timing.elf", 2e-3, " return to ", 100},
        {"test-call-timing.elf", 2e-3, " tail-chain to ", 100},
        {"low-power-blink.elf", 1.2, "asleep for ", 3},     // power-down, woken by the WKT
        {"test-print-then-sleep.elf", 1, "asleep for ", 1}, // asleep to the end of the run
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.image) + ":" + r.kind);
        TracedRun run(r.image, r.seconds);
        size_t seen = 0;
        for (size_t i = 0; i < run.lines.size(); ++i) {
            const Line &line = run.lines[i];
            size_t at = line.rest.find(r.kind);
            if (at == std::string::npos)
                continue;
            ++seen;
            uint64_t end = line.cycle;
            if (line.rest.rfind("asleep for ", 0) == 0)
                end += std::stoull(line.rest.substr(11));
            if (i + 1 == run.lines.size()) {
                EXPECT_EQ(end, run.cycles) << line.rest << " at the end of the run";
                continue;
            }
            const Line &next = run.lines[i + 1];
            ASSERT_EQ(end, next.cycle) << line.cycle << line.rest << "\n" << next.rest;
            if (std::string(r.kind) == " return to ") {
                ASSERT_EQ(line.rest.substr(at + 11), where(next)) << line.cycle;
            }
        }
        EXPECT_GE(seen, r.atLeast);
    }
}

} // namespace
} // namespace lpc810sim
