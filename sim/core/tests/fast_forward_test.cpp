// Fast-forward against stepping: the same program and the same interrupt schedule on two cores,
// one skipping waiting loops, must agree on every count and register at every run boundary.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kCounter = kSram + 0x100;

// main: counter := 0; wait until counter >= 5; r2 += 1; again. Interrupt 0 runs `handler`.
const std::vector<Instruction> kMain = {
    ldr(r0, pc, 12),                           // &counter
    movs(r1, 0),     str(r1, r0), ldr(r1, r0), // the waiting loop
    cmp(r1, 5),
    bcc(-4), // back to the load
    adds(r2, 1),
    b(-12), // back to movs
    word(kCounter),
};
const std::vector<Instruction> kCountingHandler = {
    ldr(r0, pc, 8), ldr(r1, r0), adds(r1, 1), str(r1, r0), bx(lr),
    nop(), // puts the literal on a word
    word(kCounter),
};
const std::vector<Instruction> kLoopingHandler = {b(0)}; // a default handler

struct Machine : Board {
    explicit Machine(const std::vector<Instruction> &handler, bool fastForward) {
        put(0, kStackTop);
        put(4, kReset | 1);
        put(4 * 16, 0x200 | 1);
        put(4 * 3, kIdle | 1);
        code(kReset, kMain);
        code(0x200, handler);
        code(kIdle, {b(0)});
        // Enables IRQ 0 in ISER and goes to main.
        code(0x300, {ldr(r0, pc, 4), movs(r1, 1), str(r1, r0), b(int32_t(kReset) - 0x306),
                     word(0xE000E100)});
        put(4, 0x300 | 1);
        core.setFastForward(fastForward);
        core.reset();
    }
    uint32_t counter() {
        uint32_t value;
        std::memcpy(&value, &bus.memory(kSram).bytes[0x100], 4);
        return value;
    }
};

class FastForwardTest : public ::testing::TestWithParam<const std::vector<Instruction> *> {};

TEST_P(FastForwardTest, AgreesWithSteppingAtEveryBoundary) {
    Machine stepped(*GetParam(), false), skipped(*GetParam(), true);
    uint64_t limit = 0;
    for (unsigned k = 1; k <= 400; ++k) {
        limit += 700 + (k * 379) % 613; // irregular, so limits fall inside loop iterations
        for (Machine *m : {&stepped, &skipped}) {
            m->core.run(limit);
            m->core.setIrqLine(0, true);
            m->core.setIrqLine(0, false);
        }
        ASSERT_TRUE(sameCoreState(stepped.core, skipped.core)) << "run " << k;
        ASSERT_EQ(stepped.counter(), skipped.counter()) << "run " << k;
    }
    EXPECT_GT(stepped.core.reg(2) + stepped.core.ipsr(), 0u); // the program got somewhere
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, FastForwardTest, ::testing::Values(&kCountingHandler, &kLoopingHandler),
    [](const ::testing::TestParamInfo<const std::vector<Instruction> *> &info) {
        return info.index == 0 ? "CountingHandler" : "LoopingHandler";
    });

} // namespace
} // namespace armv6m::test
