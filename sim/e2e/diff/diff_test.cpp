// Random programs run every way the simulator offers: translated and interpreted, with the
// fast-forward on and off, cut into many short runs, and through the GDB server (single steps,
// breakpoints, watchpoints, continue). Every final state must be the same. LPC810_DIFF_PROGRAMS
// and LPC810_DIFF_SEED choose how many programs and from which seed (`make diff`).
#include "runs.h"
#include "thumb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace diff {
namespace {

namespace thumb = support::thumb;

unsigned fromEnvironment(const char *name, unsigned fallback) {
    const char *text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

// Single steps from reset, then a breakpoint in main, a watchpoint on the handler's count, on a
// word of r7's block or on the stack, where exception entry stacks its frame, or neither.
Session debugging(const Program &program) {
    Session session;
    uint32_t seed = program.seed;
    session.steps = 1 + seed % 97;
    session.hits = 1 + seed % 7;
    session.stepsAtStop = seed / 3 % 6;
    session.back = seed / 5 % 3 == 0 ? 0 : seed / 7 % 40;
    switch (seed / 4 % 5) {
    case 0:
        break;
    case 1:
        if (program.marks.empty())
            break;
        session.point = '0';
        session.address = program.marks[seed % program.marks.size()];
        break;
    case 2:
        session.point = char('2' + seed % 3);
        session.address = 0x10000000;
        break;
    case 3:
        session.point = char('2' + seed % 3);
        session.address = 0x10000100 + 4 * (seed % 32);
        break;
    default:
        session.point = char('2' + seed % 3);
        session.address = 0x10000380 - 4 * (1 + seed % 24);
    }
    return session;
}

// "" when every way agrees with the first; else the seed, the ways, the first difference and
// the program.
std::string check(const Program &program) {
    auto report = [&](const std::string &what) {
        std::string seed = std::to_string(program.seed);
        return "seed " + seed + ": " + what + "\n(make diff PROGRAMS=1 SEED=" + seed +
               " repeats it)\n" + program.listing();
    };
    const State reference = runDirect(program, kWays[0]);
    if (reference.end != "at the end")
        return report(kWays[0].name() + " did not end: " + reference.end);
    for (const Way &way : kWays) { // the first again too: a run repeats itself
        std::string diff = difference(reference, runDirect(program, way));
        if (!diff.empty())
            return report(way.name() + " against " + kWays[0].name() + ": " + diff);
    }
    const Way &way = kWays[program.seed % 4];
    std::string cut = difference(reference, runDirect(program, way, program.seed + 1));
    if (!cut.empty())
        return report(way.name() + " in short runs against " + kWays[0].name() + ": " + cut);
    const Session session = debugging(program);
    std::string diff = difference(reference, runGdb(program, way, session));
    if (!diff.empty()) {
        return report("through the debugger (" + way.name() + ", " + session.describe() +
                      ") against " + kWays[0].name() + ": " + diff);
    }
    return "";
}

TEST(RandomPrograms, EndTheSameEveryWay) {
    const unsigned count = fromEnvironment("LPC810_DIFF_PROGRAMS", 300);
    const unsigned first = fromEnvironment("LPC810_DIFF_SEED", 1);
    std::vector<uint32_t> failed;
    std::string firstReport;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        std::string report = check(generate(seed));
        if (!report.empty()) {
            failed.push_back(seed);
            if (firstReport.empty())
                firstReport = report;
        }
        unsigned done = seed - first + 1;
        if (count >= 2000 && done % 1000 == 0)
            std::cout << done << " of " << count << " programs, " << failed.size() << " diverged"
                      << std::endl;
    }
    std::string seeds;
    for (uint32_t seed : failed)
        seeds += ' ' + std::to_string(seed);
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << count << " programs diverged, seeds"
                                << seeds << "\n"
                                << firstReport;
}

// A program of its own, at 0xC0 behind a vector table that holds only SP and the reset vector,
// with its literal words after the code.
Program handWritten(const std::vector<thumb::Instruction> &code, std::vector<uint32_t> words) {
    Program p{};
    p.codeStart = 0xC0;
    std::vector<uint16_t> halfwords = thumb::assemble(code);
    uint32_t literals = (p.codeStart + 2 * uint32_t(halfwords.size()) + 3) & ~3u;
    p.end = p.codeStart + 2 * uint32_t(halfwords.size()) - 2;
    p.image.flash.assign(literals + 4 * words.size(), 0);
    const uint32_t vectors[] = {0x10000380, p.codeStart | 1};
    std::memcpy(p.image.flash.data(), vectors, sizeof vectors);
    std::memcpy(&p.image.flash[p.codeStart], halfwords.data(), 2 * halfwords.size());
    std::memcpy(&p.image.flash[literals], words.data(), 4 * words.size());
    p.data = {{0, p.codeStart}, {literals, uint32_t(p.image.flash.size())}};
    return p;
}

// ldr rt, [pc, #...] of literal `n`, for an instruction at `at` of a program whose literals
// start at `literals`.
thumb::Instruction literal(thumb::Reg t, uint32_t at, uint32_t literals, unsigned n) {
    return thumb::ldr(t, thumb::pc, literals + 4 * n - ((at + 4) & ~3u));
}

// SysTick wraps many times with TICKINT clear while a loop runs, and nothing reads it meanwhile:
// the read of SYST_CVR after it must still be a 24-bit count, the same every way.
TEST(FoundDivergences, CurrentValueReadAfterWrapsWithoutInterrupt) {
    using namespace thumb;
    constexpr uint32_t kLiterals = 0xD8;
    const Program p = handWritten(
        {
            literal(r0, 0xC0, kLiterals, 0), // SYST_CSR
            movs(r1, 99),
            str(r1, r0, 4), // SYST_RVR: a period of 100 cycles
            movs(r1, 5),
            str(r1, r0), // ENABLE, processor clock, no interrupt
            movs(r2, 0),
            adds(r2, 1), // 0xCC: 200 iterations of 4 or more cycles each
            cmp(r2, 200),
            bne(-4),
            ldr(r3, r0, 8), // SYST_CVR
            b(0),
        },
        {0xE000E010});
    ASSERT_EQ(p.end, 0xD4u);
    EXPECT_EQ(check(p), "");
    State s = runDirect(p, kWays[3]);
    EXPECT_EQ(s.end, "at the end");
    EXPECT_LE(s.r[3], 99u);
}

} // namespace
} // namespace diff
