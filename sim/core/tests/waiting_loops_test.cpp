// Loops that are waiting loops and loops that only look like them, each run twice: stepped, and
// with fast-forward skipping what it may. At every run boundary the two must agree on cycles,
// instructions, registers, flags, SRAM and the writes that reached the bus.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kDevice = 0x40000000;                    // read through the bus
constexpr uint32_t kStable = kDevice, kClock = kDevice + 4; // a latch, and a free-running count
constexpr uint32_t kSystCsr = 0xE000E010, kSystCvr = 0xE000E018;
constexpr uint32_t kData = kSram + 0x100;

// A board with flash, SRAM and a device: kStable holds what the test last put there (a read is
// stable until then), kClock reads the cycle count / 8 and is never stable.
struct LoopBoard : Board {
    uint32_t latch = 0;
    unsigned deviceReads = 0;

    LoopBoard(const std::vector<Instruction> &loop, const std::vector<Instruction> &function,
              bool fastForward) {
        bus.deviceRead = [this](uint32_t address, unsigned, uint32_t &value) {
            ++deviceReads;
            value = address == kClock ? uint32_t(core.cycles() / 8) : latch;
            return address == kStable || address == kClock;
        };
        bus.deviceWrite = [](uint32_t, unsigned, uint32_t) { return true; };
        bus.stable = [](uint32_t address) { return address != kClock; };
        put(0, kStackTop);
        put(4, kReset | 1);
        // r2 = device, r3 = SRAM data, r4 = SysTick's current value register; SysTick counts.
        code(kReset, {ldr(r2, pc, 12), ldr(r3, pc, 16), ldr(r4, pc, 16), ldr(r5, pc, 20),
                      movs(r6, 5), str(r6, r5), b(0x200 - 0x10C), nop(), word(kDevice), word(kData),
                      word(kSystCvr), word(kSystCsr)});
        code(0x200, loop);
        if (!function.empty()) {
            code(0x300, function);
        }
        core.setFastForward(fastForward);
        core.reset();
    }
    const std::vector<uint8_t> &sram() { return bus.memory(kSram).bytes; }
};

struct LoopCase {
    const char *name;
    std::vector<Instruction> loop; // at 0x200
    bool skippable;                // a true waiting loop: fast-forward makes fewer device reads
    std::vector<Instruction> function = {}; // at 0x300, for the loop to call
};

void PrintTo(const LoopCase &c, std::ostream *os) {
    *os << c.name;
}

class WaitingLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(WaitingLoops, FastForwardAgreesWithStepping) {
    const LoopCase &c = GetParam();
    LoopBoard stepped(c.loop, c.function, false), skipped(c.loop, c.function, true);
    uint64_t limit = 0;
    for (unsigned k = 1; k <= 200; ++k) {
        limit += 300 + (k * 379) % 613; // irregular, so limits fall inside iterations
        if (k % 50 == 0) {              // now and then the latch changes
            stepped.latch = skipped.latch = k;
        }
        stepped.core.run(limit);
        skipped.core.run(limit);
        ASSERT_TRUE(sameCoreState(stepped.core, skipped.core)) << "run " << k;
        ASSERT_EQ(stepped.sram(), skipped.sram()) << "run " << k;
        ASSERT_EQ(stepped.bus.writes.size(), skipped.bus.writes.size()) << "run " << k;
    }
    for (auto [r, value] : {std::pair{2u, kDevice}, {3u, kData}, {4u, kSystCvr}}) {
        EXPECT_EQ(stepped.core.reg(r), value) << "the set-up gave r" << r;
    }
    uint32_t csr = 0;
    EXPECT_TRUE(stepped.core.debugRead(kSystCsr, 4, csr) && (csr & 1)) << "SysTick counts";
    if (GetParam().skippable) {
        EXPECT_LT(skipped.deviceReads, stepped.deviceReads / 2) << "nothing was skipped";
    } else {
        EXPECT_EQ(skipped.deviceReads, stepped.deviceReads);
    }
}

// Doubles r7 from 1 until it overflows to 0, then waits for the latch, in one long run: skipped
// once r7 is 0, in translated code too, where a block that loops back to its start runs the
// loop without watching it until the core's stop brings it back to where it watches.
TEST(WaitingLoop, ThatWaitsOnceItsRegistersSettleIsSkippedWithinOneLongRun) {
    const std::vector<Instruction> loop = {movs(r7, 1), adds(r7, r7, r7), ldr(r1, r2),
                                           cmp(r1, 0),  beq(-6),          b(0)};
    LoopBoard stepped(loop, {}, false), skipped(loop, {}, true);
    stepped.core.run(2'000'000);
    skipped.core.run(2'000'000);
    ASSERT_TRUE(sameCoreState(stepped.core, skipped.core));
    EXPECT_LT(skipped.deviceReads, stepped.deviceReads / 2) << "nothing was skipped";
}

INSTANTIATE_TEST_SUITE_P(
    Loops, WaitingLoops,
    ::testing::Values(
        // Waits for the latch to be non-zero.
        LoopCase{"polls_a_stable_register", {ldr(r1, r2), cmp(r1, 0), beq(-4), b(0)}, true},
        // The exit is decided by flags set before the loop: the body sets none.
        LoopCase{"flags_from_before_the_head", {cmp(r1, 0), ldr(r0, r2), beq(-2), b(0)}, true},
        // Looks like a wait, but counts in SRAM: every iteration has an effect.
        LoopCase{"counts_in_sram",
                 {ldr(r1, r3), adds(r1, 1), str(r1, r3), movs(r1, 0), ldr(r0, r2), cmp(r0, 0),
                  beq(-12), b(0)},
                 false},
        // Stores the same value each time: the store still reaches the bus as a write.
        LoopCase{"stores_to_the_device",
                 {movs(r1, 7), str(r1, r2, 8), ldr(r0, r2), cmp(r0, 0), beq(-8), b(0)},
                 false},
        // The store before a busy loop still counts against the wait around both.
        LoopCase{"stores_to_the_device_around_a_busy_loop",
                 {movs(r1, 7), str(r1, r2, 8), movs(r7, 0), adds(r7, 1), cmp(r7, 4), bne(-4),
                  ldr(r0, r2), cmp(r0, 0), beq(-16), b(0)},
                 false},
        // Polls registers whose value moves with time.
        LoopCase{"polls_systick", {ldr(r1, r4), cmp(r1, 2), bcc(-4), b(-6)}, false},
        LoopCase{
            "polls_a_free_running_counter", {ldr(r1, r2, 4), cmp(r1, 200), bcc(-4), b(0)}, false},
        // Registers change every iteration: not a waiting loop at all.
        LoopCase{
            "register_counts_up", {adds(r6, 1), ldr(r0, r2), cmp(r0, 0), beq(-6), b(0)}, false},
        // Counts r7 up to 255 at the same branch before it waits for the latch: still skipped
        // once the count is done, however far the watch backed off while it ran.
        LoopCase{"counts_then_waits",
                 {movs(r7, 0), cmp(r7, 255), beq(4), adds(r7, 1), ldr(r1, r2), cmp(r1, 0), beq(-10),
                  b(0)},
                 true},
        // Waits for the latch around two busy loops that count r7 and r6 to 4: each wait's
        // iteration ends as the one before, inner loops and all, so it is skipped.
        LoopCase{"waits_around_two_busy_loops",
                 {movs(r7, 0), adds(r7, 1), cmp(r7, 4), bne(-4), movs(r6, 0), adds(r6, 1),
                  cmp(r6, 4), bne(-4), ldr(r1, r2), cmp(r1, 0), beq(-20), b(0)},
                 true},
        // The same with the second busy loop in a function it calls.
        LoopCase{"waits_around_a_busy_loop_and_a_call_to_one",
                 {movs(r7, 0), adds(r7, 1), cmp(r7, 4), bne(-4), bl(0x100 - 8), ldr(r1, r2),
                  cmp(r1, 0), beq(-16), b(0)},
                 true,
                 {movs(r6, 0), adds(r6, 1), cmp(r6, 4), bne(-4), bx(lr)}},
        // Exits at once when the flags say so at the head.
        LoopCase{"not_taken_first_time", {movs(r0, 1), cmp(r0, 0), bne(4), b(-6), b(0)}, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace armv6m::test
