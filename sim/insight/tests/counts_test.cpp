// The counts the core keeps while it runs (translated code counting the ways its blocks leave,
// the interpreter each instruction) against the instructions stepped one at a time, as the
// stepped coverage counted them: on the examples and on random programs that call, take
// interrupts, sleep and wait.
#include "coverage.h"
#include "program.h"
#include "stepper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace lpc810sim {
namespace {

using Counted = std::map<uint32_t, std::pair<uint64_t, uint64_t>>; // executed, taken

Counted sorted(const std::unordered_map<uint32_t, armv6m::Counts::Count> &counts) {
    Counted out;
    for (const auto &[address, c] : counts)
        out[address] = {c.executed, c.taken};
    return out;
}

// Each instruction stepped; a B<cond> is taken when PC is elsewhere than the next one after it.
struct SteppedCounts : StepObserver {
    Counted counts;
    void step(const Step &step, const armv6m::Core &core) override {
        if (step.kind != Step::Kind::Instruction)
            return;
        auto &[executed, taken] = counts[step.pc];
        ++executed;
        uint16_t first = step.encoding[0];
        bool conditional = (first & 0xF000) == 0xD000 && ((first >> 8) & 0xF) < 0xE;
        if (conditional && core.reg(15) != step.pc + 2)
            ++taken;
    }
};

Counted stepped(const Image &image, double seconds) {
    Simulator sim(image);
    Stepper stepper(sim);
    SteppedCounts counts;
    stepper.add(counts);
    stepper.run(seconds);
    return counts.counts;
}

Counted counted(const Image &image, double seconds, bool translated) {
    Simulator sim(image);
    sim.setTranslation(translated);
    armv6m::Counts counts;
    sim.setFastForward(false);
    sim.core().setCounts(&counts);
    sim.run(seconds);
    return sorted(counts.byAddress());
}

void expectSame(const Counted &want, const Counted &seen, const std::string &what) {
    for (const auto &[address, c] : want) {
        auto it = seen.find(address);
        ASSERT_TRUE(it != seen.end()) << what << ": 0x" << std::hex << address << " not counted";
        ASSERT_EQ(it->second, c) << what << ": at 0x" << std::hex << address << std::dec
                                 << " executed, taken";
    }
    ASSERT_EQ(want.size(), seen.size()) << what << ": addresses counted that never ran";
}

void compareWays(const Image &image, double seconds, const std::string &name) {
    Counted want = stepped(image, seconds);
    ASSERT_FALSE(want.empty()) << name;
    expectSame(want, counted(image, seconds, true), name + " translated");
    expectSame(want, counted(image, seconds, false), name + " interpreted");
}

// The demo's variants, the examples, code that runs from SRAM, interrupts and sleep.
TEST(Counts, AsSteppedOnTheImages) {
    for (const char *name :
         {"section-table.elf", "region-table.elf", "blink.elf", "echo-irq.elf", "button.elf",
          "low-power-blink.elf", "test-flash-code.elf", "test-call-timing.elf",
          "test-sleep-wake.elf", "test-systick-loop.elf", "pwm-dimmer.elf"}) {
        std::string path = std::string(LPC810_FIRMWARE_DIR) + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        Image image = loadImage(path);
        compareWays(image, 0.3, name);
    }
}

TEST(Counts, AsSteppedOnRandomPrograms) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        diff::Program program = diff::generate(seed);
        compareWays(program.image, 0.02, "seed " + std::to_string(seed));
    }
}

} // namespace
} // namespace lpc810sim
