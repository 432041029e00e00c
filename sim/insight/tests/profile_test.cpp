// The profile and the timing of calls, stepped through small images whose cycle counts follow
// from the core's timing table. The code runs from flash on the ideal core (no wait states), so
// that the counts are the table's own; the wait states have their tests beside the core.
#include "profile.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace lpc810sim {
namespace {

using namespace armv6m::timing;

// test-call-timing: leaf is movs, adds, bx lr; twice is push {lr}, bl leaf twice, pop {pc}.
constexpr uint64_t kLeaf = kAlu + kAlu + kBranch;
constexpr uint64_t kTwice = (kMultiple + 1) + 2 * (kBl + kLeaf) + (kPopPc + 1);
// SysTick_Handler: entry, two literal loads and a store, bx lr tail-chaining to PendSV_Handler,
// which pushes r4 and lr and returns by popping r4 and pc.
constexpr uint64_t kPendSv = (kMultiple + 2) + (kPopPc + 2) + kExceptionReturn;
constexpr uint64_t kInterrupt = kExceptionEntry + 3 * kMemory + kBranch + kTailChain + kPendSv;

struct SteppedRun {
    Image image;
    Simulator sim;
    Profile profile;
    Stepper stepper;

    SteppedRun(const std::string &name, double seconds,
               std::initializer_list<const char *> measured,
               Simulator::Result ending = Simulator::Result::Reached)
        : image(loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + name)), sim(image),
          profile(image), stepper(sim) {
        sim.core().setZeroWait(true);
        for (const char *function : measured)
            profile.measure(parseCodeAddress(image, function).value());
        stepper.add(profile);
        EXPECT_EQ(stepper.run(seconds), ending);
    }
    // The collapsed lines: cycles by call stack.
    std::map<std::string, uint64_t> stacks() {
        char *text = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&text, &size);
        profile.writeCollapsed(f);
        std::fclose(f);
        std::istringstream lines{std::string(text, size)};
        std::free(text);
        std::map<std::string, uint64_t> result;
        // A C++ name has spaces of its own: the count follows the last one.
        for (std::string line; std::getline(lines, line);) {
            size_t space = line.rfind(' ');
            result[line.substr(0, space)] += std::stoull(line.substr(space + 1));
        }
        return result;
    }
    // Cycles of the stacks that hold `function`.
    uint64_t stacksWith(const std::string &function) {
        uint64_t sum = 0;
        for (const auto &[stack, cycles] : stacks())
            if ((";" + stack + ";").find(";" + function + ";") != std::string::npos)
                sum += cycles;
        return sum;
    }
};

TEST(Profile, CallsTimedWithAndWithoutTheInterruptsThatHitThem) {
    SteppedRun run("test-call-timing.elf", 2e-3, {"leaf", "twice"});
    const Profile::Measured &leaf = run.profile.measured()[0], &twice = run.profile.measured()[1];
    ASSERT_GT(twice.all.calls, 100u);
    // A call still open at the end of the run is not counted.
    EXPECT_LE(leaf.all.calls - 2 * twice.all.calls, 2u);
    for (const Profile::Timing *t : {&leaf.uninterrupted, &twice.uninterrupted})
        EXPECT_EQ(t->min, t->max);
    EXPECT_EQ(leaf.uninterrupted.min, kLeaf);
    EXPECT_EQ(twice.uninterrupted.min, kTwice);
    // SysTick comes every 100 cycles, so no call is hit twice; some are hit once.
    EXPECT_EQ(leaf.all.max, kLeaf + kInterrupt);
    EXPECT_EQ(twice.all.max, kTwice + kInterrupt);
    EXPECT_EQ(twice.all.min, kTwice);
    EXPECT_EQ((twice.all.sum - twice.uninterrupted.sum) % kInterrupt, 0u);
}

// A handler's call runs from its first instruction to its return, or to the tail-chain that
// ends it.
TEST(Profile, HandlersTimedToTheirReturnOrTailChain) {
    SteppedRun run("test-call-timing.elf", 2e-3, {"SysTick_Handler", "PendSV_Handler"});
    const Profile::Measured &sysTick = run.profile.measured()[0],
                            &pendSv = run.profile.measured()[1];
    ASSERT_GT(sysTick.all.calls, 10u);
    EXPECT_LE(sysTick.all.calls - pendSv.all.calls, 1u);
    for (auto [t, cycles] :
         {std::pair{&sysTick.all, 3 * kMemory + kBranch + kTailChain},
          std::pair{&sysTick.uninterrupted, 3 * kMemory + kBranch + kTailChain},
          std::pair{&pendSv.all, kPendSv}, std::pair{&pendSv.uninterrupted, kPendSv}}) {
        EXPECT_EQ(t->min, cycles);
        EXPECT_EQ(t->max, cycles);
    }
}

TEST(Profile, StacksAddUpToTheRunWithHandlersOnWhatTheyInterrupted) {
    SteppedRun run("test-call-timing.elf", 2e-3, {"leaf"});
    const armv6m::Core &core = run.sim.core();
    EXPECT_EQ(run.profile.total(), core.cycles());
    EXPECT_EQ(run.stacksWith("ResetISR"), core.cycles());
    EXPECT_EQ(run.stacksWith("SysTick_Handler") + run.stacksWith("PendSV_Handler"),
              core.handlerCycles());
    // leaf's own cycles, and the interrupts that hit it on top of it.
    auto stacks = run.stacks();
    uint64_t calls = run.profile.measured()[0].all.calls;
    EXPECT_GE(stacks["ResetISR;main;twice;leaf"], calls * kLeaf);
    EXPECT_LT(stacks["ResetISR;main;twice;leaf"], (calls + 1) * kLeaf);
    EXPECT_GT(stacks["ResetISR;main;twice;leaf;SysTick_Handler"], 0u);
    EXPECT_GT(stacks["ResetISR;main;twice;leaf;PendSV_Handler"], 0u);
}

// pwm-dimmer sleeps between MRT interrupts: the time asleep belongs to main, where it sleeps, and
// the handler holds only its own cycles.
TEST(Profile, TimeAsleepGoesToWhereTheCoreSleptNotToTheHandlerThatWakesIt) {
    SteppedRun run("pwm-dimmer.elf", 0.05, {});
    const armv6m::Core &core = run.sim.core();
    EXPECT_EQ(run.stacksWith("ResetISR"), core.cycles());
    EXPECT_GT(core.handlerCycles(), 0u);
    EXPECT_EQ(run.stacksWith("MRT_IRQHandler"), core.handlerCycles());
}

// The region-table start-up calls each entry's routine through a register (BLX) and main by BL:
// the routines run as calls of __main and return to it.
TEST(Profile, ACallThroughARegisterIsACall) {
    SteppedRun run("region-table.elf", 1e-3, {"region_zero"});
    auto stacks = run.stacks();
    for (const char *stack :
         {"ResetISR;__main;region_copy", "ResetISR;__main;region_zero", "ResetISR;__main;main"})
        EXPECT_GT(stacks[stack], 0u) << stack;
    EXPECT_EQ(run.profile.measured()[0].all.calls, 1u);
}

// The last step counts too when the firmware stops.
TEST(Profile, CxxFunctionsByTheNamesTheSourceGivesThem) {
    SteppedRun run("test-cxx-names.elf", 1e-3, {"equals", "shell::count(char const*)"});
    auto stacks = run.stacks();
    for (const char *stack : {"ResetISR;main;equals(char const*, char const*)",
                              "ResetISR;main;shell::count(char const*, char)",
                              "ResetISR;main;shell::count(char const*)"})
        EXPECT_GT(stacks[stack], 0u) << stack;
    EXPECT_GT(run.profile.measured()[0].all.calls, 10u);
    // Called once each per loop; the run may end between the two.
    EXPECT_LE(run.profile.measured()[0].all.calls - run.profile.measured()[1].all.calls, 1u);
}

TEST(Profile, TotalIsTheRunsCyclesWhenTheFirmwareStops) {
    for (const char *name :
         {"test-print-then-sleep.elf", "test-fault-after-print.elf", "test-systick-loop.elf"}) {
        SteppedRun run(name, 1, {}, Simulator::Result::Stopped);
        EXPECT_EQ(run.profile.total(), run.sim.core().cycles()) << name;
    }
}

// The greeting's printf blocks on the line: the first two bytes go to the shift and holding
// registers at once, each further one waits a frame. Its cycles are those of the bytes it sends
// through putchar and a little of the format engine's.
TEST(Profile, DemoGreetingIsTheSumOverItsBytes) {
    SteppedRun run("section-table.elf", 2.1, {"printf", "putchar"});
    const Profile::Measured &printf = run.profile.measured()[0],
                            &putchar = run.profile.measured()[1];
    ASSERT_EQ(printf.all.calls, 2u);
    ASSERT_EQ(putchar.all.calls, 2 * 15u);
    uint64_t bytes = putchar.all.sum / 2, perPrintf = printf.all.sum / 2;
    EXPECT_GT(perPrintf, bytes);
    EXPECT_LT(perPrintf - bytes, perPrintf / 20);
    constexpr uint64_t kFrame = 10 * 208; // 8N1 at 24 MHz / 208 cycles per bit
    EXPECT_GE(printf.uninterrupted.min, 13 * kFrame);
    EXPECT_LT(printf.uninterrupted.max, 14 * kFrame);
}

} // namespace
} // namespace lpc810sim
