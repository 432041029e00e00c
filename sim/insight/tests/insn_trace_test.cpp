// The instruction trace of stepped runs, read as its reader would and checked against itself:
// the lines that end a stretch of time (an exception return, a tail-chain, time asleep) end
// where the next line starts; a return goes back to where its entry came from and shows the
// registers the frame gave back; a branch goes to its target; flags read as they are.
#include "insn_trace.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace lpc810sim {
namespace {

struct Line {
    uint64_t cycle;
    std::string rest; // after the cycle

    bool instruction() const {
        return rest.size() > 9 && rest.find_first_not_of("0123456789ABCDEF") == 8;
    }
    uint32_t address() const { return uint32_t(std::stoul(rest.substr(0, 8), nullptr, 16)); }
    // "bl #0x14e" of "00000184 main+0x14   F7FF FFE3 bl #0x14e  lr=0x00000189": the
    // disassembly, without the registers written.
    std::string text() const {
        auto hex = [this](size_t at) {
            return rest.size() > at + 4 &&
                   rest.substr(at, 4).find_first_not_of("0123456789ABCDEF") == std::string::npos;
        };
        size_t at = rest.find_first_not_of(' ', rest.find(' ', rest.find_first_not_of(' ', 8)));
        at += hex(at + 5) && rest[at + 4] == ' ' && rest[at + 9] == ' ' ? 9 : 4; // the encoding
        at = rest.find_first_not_of(' ', at);
        size_t end = rest.size();
        if (size_t f = rest.find("=0x", at); f != std::string::npos)
            end = rest.rfind(' ', f);
        if (size_t f = rest.find(" nzcv=", at); f != std::string::npos)
            end = std::min(end, f);
        return rest.substr(at, rest.find_last_not_of(' ', end - 1) + 1 - at);
    }
    // The registers a line shows, by name: "r0" -> value.
    std::map<std::string, uint32_t> registers() const {
        std::map<std::string, uint32_t> shown;
        for (size_t at = rest.find("=0x"); at != std::string::npos; at = rest.find("=0x", at + 1)) {
            size_t name = rest.rfind(' ', at) + 1;
            shown[rest.substr(name, at - name)] =
                uint32_t(std::stoul(rest.substr(at + 3, 8), nullptr, 16));
        }
        return shown;
    }
};

std::vector<Line> trace(const std::string &name, double seconds, uint64_t &cycles) {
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
    std::vector<Line> lines;
    for (std::string line; std::getline(in, line);) {
        size_t end = line.find(' ', line.find_first_not_of(' '));
        lines.push_back(Line{std::stoull(line.substr(0, end)), line.substr(end + 1)});
    }
    cycles = sim.core().cycles();
    return lines;
}

// An exception entry and what the handler did to the registers its frame holds.
struct Frame {
    std::string from;
    std::map<std::string, uint32_t> stacked, written;
};

TEST(InsnTrace, ReadsTrueAgainstItself) {
    const struct {
        const char *image;
        double seconds;
        unsigned returns, tailChains, asleep, calls, flags; // at least this many of each
    } rows[] = {
        // SysTick every 100 cycles, tail-chaining to PendSV, which returns by POP.
        {"test-call-timing.elf", 2e-3, 100, 100, 0, 100, 1},
        // Power-down, woken by the WKT; its handler returns by BX.
        {"low-power-blink.elf", 1.2, 2, 0, 3, 20, 1},
        // Asleep to the end of the run.
        {"test-print-then-sleep.elf", 1, 0, 0, 1, 20, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.image);
        uint64_t cycles = 0;
        std::vector<Line> lines = trace(r.image, r.seconds, cycles);
        std::vector<Frame> frames;
        unsigned returns = 0, tailChains = 0, asleep = 0, calls = 0, flags = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line &line = lines[i];
            const Line *next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
            SCOPED_TRACE(std::to_string(line.cycle) + " " + line.rest);
            if (line.instruction()) {
                bool returns = next && next->rest.find(" return to ") != std::string::npos;
                if (!frames.empty() && !returns) // what a return shows, the return checks
                    for (const auto &[name, value] : line.registers())
                        frames.back().written[name] = value;
                std::string text = line.text();
                // A branch goes to its target, or on to the next instruction if it is not taken.
                size_t target = text.find(" #0x");
                if (text[0] == 'b' && target != std::string::npos && next && next->instruction()) {
                    std::string mnemonic = text.substr(0, text.find(' '));
                    uint32_t to = uint32_t(std::stoul(text.substr(target + 4), nullptr, 16));
                    calls += mnemonic == "bl";
                    if (mnemonic == "bl" || mnemonic == "b" ||
                        next->address() != line.address() + 2) {
                        ASSERT_EQ(next->address(), to);
                    }
                }
                size_t nzcv = line.rest.find(" nzcv=");
                if (text.rfind("movs r", 0) == 0 && text.find(", #") != std::string::npos &&
                    nzcv != std::string::npos) {
                    ++flags;
                    bool zero = std::stoul(text.substr(text.find(", #") + 3), nullptr, 0) == 0;
                    EXPECT_EQ(line.rest.substr(nzcv + 6, 2), zero ? "nZ" : "nz");
                }
                continue;
            }
            uint64_t end = line.cycle;
            size_t at;
            if ((at = line.rest.find(" entry from ")) != std::string::npos) {
                Frame f;
                f.from = line.rest.substr(at + 12, line.rest.find(':', at) - at - 12);
                f.stacked = line.registers();
                frames.push_back(f);
                continue;
            }
            if (line.rest.rfind("asleep for ", 0) == 0) {
                ++asleep;
                end += std::stoull(line.rest.substr(11));
            } else if (line.rest.find(" tail-chain to ") != std::string::npos) {
                ++tailChains;
            } else if ((at = line.rest.find(" return to ")) != std::string::npos) {
                ++returns;
                ASSERT_FALSE(frames.empty());
                Frame f = frames.back();
                frames.pop_back();
                EXPECT_EQ(line.rest.substr(at + 11), f.from);
                if (next && next->instruction()) {
                    EXPECT_EQ(next->address(), f.stacked["pc"]) << "the stacked return address";
                }
                // The returning instruction shows each register the frame gave back a value
                // other than the handler's last.
                ASSERT_GT(i, 0u);
                std::map<std::string, uint32_t> shown = lines[i - 1].registers();
                for (const char *reg : {"r0", "r1", "r2", "r3", "r12"}) {
                    bool changed = f.written.count(reg) && f.written[reg] != f.stacked[reg];
                    EXPECT_EQ(shown.count(reg), changed ? 1u : 0u) << reg;
                    if (shown.count(reg)) {
                        EXPECT_EQ(shown[reg], f.stacked[reg]) << reg;
                    }
                }
                if (!frames.empty()) // the registers the interrupted handler sees again
                    for (const auto &[name, value] : shown)
                        frames.back().written[name] = value;
            } else {
                ADD_FAILURE() << "a line of no known kind";
                continue;
            }
            if (next)
                ASSERT_EQ(end, next->cycle) << next->rest;
            else
                EXPECT_EQ(end, cycles) << "the end of the run";
        }
        EXPECT_GE(returns, r.returns);
        EXPECT_GE(tailChains, r.tailChains);
        EXPECT_GE(asleep, r.asleep);
        EXPECT_GE(calls, r.calls);
        EXPECT_GE(flags, r.flags);
    }
}

// test-watchdog-reset lets the watchdog reset the chip every 0.1 s: each reset starts the trace
// at the start-up again.
TEST(InsnTrace, AWatchdogResetStartsAgainAtTheStartUp) {
    uint64_t cycles = 0;
    std::vector<Line> lines = trace("test-watchdog-reset.elf", 0.35, cycles);
    unsigned starts = 0;
    for (const Line &l : lines)
        starts += l.instruction() && l.rest.compare(9, 9, "ResetISR ") == 0;
    EXPECT_GE(starts, 3u);
}

} // namespace
} // namespace lpc810sim
