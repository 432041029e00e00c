// Fast-forward against stepping: the same program and the same interrupt schedule on two cores,
// one skipping waiting loops, must agree on every count and register at every run boundary.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kCounter = kSram + 0x100;

// main: counter := 0; wait until counter >= 5; r2 += 1; again. Interrupt 0 runs `handler`.
const std::vector<uint16_t> kMain = {
    0x4803, // ldr r0, [pc, #12]    @ &counter
    0x2100, // movs r1, #0
    0x6001, // str r1, [r0]
    0x6801, // ldr r1, [r0]         @ the waiting loop
    0x2905, // cmp r1, #5
    0xD3FC, // bcc (back to ldr)
    0x3201, // adds r2, #1
    0xE7F8, // b (back to movs)
    0x0100, 0x1000,
};
const std::vector<uint16_t> kCountingHandler = {
    0x4802, // ldr r0, [pc, #8]
    0x6801, // ldr r1, [r0]
    0x3101, // adds r1, #1
    0x6001, // str r1, [r0]
    0x4770, // bx lr
    0xBF00, 0x0100, 0x1000,
};
const std::vector<uint16_t> kLoopingHandler = {0xE7FE}; // b .: a default handler

struct Machine {
    TestBus bus;
    Core core{bus};
    explicit Machine(const std::vector<uint16_t> &handler, bool fastForward) {
        bus.addMemory(0, 0x1000, false, true);
        bus.addMemory(kSram, 0x400, true, true);
        put(0, kStackTop);
        put(4, kReset | 1);
        put(4 * 16, 0x200 | 1);
        put(4 * 3, kIdle | 1);
        code(kReset, kMain);
        code(0x200, handler);
        code(kIdle, {0xE7FE});
        code(0x300, {0x4801, 0x2101, 0x6001, 0xE6FB, 0xE100, 0xE000}); // enable IRQ 0, go to main
        put(4, 0x300 | 1);
        core.setFastForward(fastForward);
        core.reset();
    }
    void put(uint32_t address, uint32_t value) {
        std::memcpy(&bus.memory(0).bytes[address], &value, 4);
    }
    void code(uint32_t address, const std::vector<uint16_t> &halfwords) {
        std::memcpy(&bus.memory(0).bytes[address], halfwords.data(), 2 * halfwords.size());
    }
    uint32_t counter() {
        uint32_t value;
        std::memcpy(&value, &bus.memory(kSram).bytes[0x100], 4);
        return value;
    }
};

class FastForwardTest : public ::testing::TestWithParam<const std::vector<uint16_t> *> {};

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
        ASSERT_EQ(stepped.core.cycles(), skipped.core.cycles()) << "run " << k;
        ASSERT_EQ(stepped.core.instructions(), skipped.core.instructions()) << "run " << k;
        for (unsigned r = 0; r < 16; ++r) {
            ASSERT_EQ(stepped.core.reg(r), skipped.core.reg(r)) << "r" << r << ", run " << k;
        }
        ASSERT_EQ(stepped.core.xpsr(), skipped.core.xpsr()) << "run " << k;
        ASSERT_EQ(stepped.counter(), skipped.counter()) << "run " << k;
    }
    EXPECT_GT(stepped.core.reg(2) + stepped.core.ipsr(), 0u); // the program got somewhere
}

INSTANTIATE_TEST_SUITE_P(Handlers, FastForwardTest,
                         ::testing::Values(&kCountingHandler, &kLoopingHandler),
                         [](const ::testing::TestParamInfo<const std::vector<uint16_t> *> &info) {
                             return info.index == 0 ? "CountingHandler" : "LoopingHandler";
                         });

} // namespace
} // namespace armv6m::test
