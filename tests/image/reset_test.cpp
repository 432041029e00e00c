// Each image run from reset in an independent Cortex-M emulator up to the entry of main: the
// RAM initialisation, the calls the reset handler makes and the stack it leaves, starting from
// SRAM full of leftovers, as after a warm reset.
#include "elf_image.h"
#include "emulator.h"
#include "memory_map.h"
#include "thumb.h"
#include "variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using support::ElfImage;
using support::Emulator;
using support::StartUp;

constexpr uint32_t RAM_BASE = support::kSramBase;
constexpr uint32_t RAM_SIZE = support::kSramSize;
constexpr uint32_t SYSCON_BASE = 0x40048000;
constexpr uint32_t SYSPLLSTAT = SYSCON_BASE + 0x00C;
constexpr uint8_t LEFTOVER = 0xA5;
constexpr uint32_t LEFTOVER_WORD = 0xA5A5A5A5;
const uint16_t BRANCH_TO_SELF = support::thumb::b(0).halfwords.at(0);

struct Call {
    std::string function;
    uint32_t r0, r1, r2, sp;
    uint32_t ram0, ram4; // the first two SRAM words on entry
};

class Machine {
  public:
    explicit Machine(const std::string &path) : image(path) {
        cpu.mapLpc810(image.flash(), LEFTOVER);
        // SYSCON as plain memory: each register reads back what was written; the PLL reports
        // lock at once.
        cpu.map(SYSCON_BASE, 0x1000, true);
        cpu.setWord(SYSPLLSTAT, 1);

        for (const char *fn : {"data_init", "bss_init", "SystemInit", "main"})
            if (const auto s = image.symbol(fn)) {
                const uint32_t at = s->value & ~1u;
                cpu.onInstruction(onEntry_, at, at);
                entries[at] = fn;
            }
    }

    // Starts from the reset vector; stops on entering main, or after `limit` instructions.
    void reset(uint64_t limit = 200000) {
        cpu.setReg(Emulator::SP, image.word(0));
        const uc_err err = cpu.run(image.word(4), 0xFFFFFFFF, limit);
        EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    }

    ElfImage image;
    Emulator cpu;
    std::map<uint32_t, std::string> entries;
    std::vector<Call> calls;
    bool returnFromMain = false; // make main return at once instead of stopping there

  private:
    std::function<void(uint32_t, uint32_t)> onEntry_ = [this](uint32_t address, uint32_t) {
        const std::string &fn = entries.at(address);
        calls.push_back({fn, cpu.reg(0), cpu.reg(1), cpu.reg(2), cpu.reg(Emulator::SP),
                         cpu.word(RAM_BASE), cpu.word(RAM_BASE + 4)});
        if (fn != "main")
            return;
        if (returnFromMain)
            cpu.setReg(Emulator::PC, cpu.reg(Emulator::LR));
        else
            cpu.stop();
    };
};

using ResetTest = support::VariantTest;

INSTANTIATE_TEST_SUITE_P(Variants, ResetTest, ::testing::ValuesIn(support::builtVariants()),
                         support::instanceName);

std::vector<std::string> names(const std::vector<Call> &calls) {
    std::vector<std::string> out;
    for (const Call &c : calls)
        out.push_back(c.function);
    return out;
}

TEST_P(ResetTest, InitialisesRamAndCallsInOrder) {
    const support::Variant &v = variant();
    Machine m(imagePath());
    m.reset();

    // The section-table start-ups go through data_init and bss_init.
    const bool dataInitCalls = v.ramInit == support::RamInit::SectionTables;
    std::vector<std::string> expected;
    if (v.startUp == StartUp::ClockThenRam)
        expected.push_back("SystemInit");
    if (dataInitCalls) {
        expected.push_back("data_init");
        expected.push_back("bss_init");
    }
    if (v.startUp == StartUp::RamThenClock)
        expected.push_back("SystemInit");
    expected.push_back("main");
    ASSERT_EQ(names(m.calls), expected);

    const Call &main = m.calls.back();
    if (dataInitCalls) {
        const Call &data = m.calls[0], &bss = m.calls[1];
        EXPECT_EQ(data.r0, m.image.symbol("_data_load")->value);
        EXPECT_EQ(data.r1, RAM_BASE);
        EXPECT_EQ(data.r2, 4u);
        EXPECT_EQ(bss.r0, RAM_BASE + 4);
        EXPECT_EQ(bss.r1, 4u);
    }
    if (v.startUp == StartUp::RamThenClock) {
        const Call &clock = m.calls[m.calls.size() - 2];
        EXPECT_EQ(clock.ram0, 24000000u) << "SystemCoreClock when SystemInit is called";
        EXPECT_EQ(clock.ram4, 0u) << "mrt_counter when SystemInit is called";
    }

    if (v.startUp == StartUp::ClockThenRam) {
        // mrt_counter, then SystemCoreClock; the stack area zeroed, nothing above it touched.
        EXPECT_EQ(main.ram0, 0u);
        EXPECT_EQ(main.ram4, 24000000u);
        EXPECT_EQ(main.sp, 0x10000208u);
        for (uint32_t a = RAM_BASE + 8; a < 0x10000208; a += 4)
            ASSERT_EQ(m.cpu.word(a), 0u) << std::hex << "at 0x" << a;
        for (uint32_t a = 0x10000208; a < RAM_BASE + RAM_SIZE; a += 4)
            ASSERT_EQ(m.cpu.word(a), LEFTOVER_WORD) << std::hex << "at 0x" << a;
    } else {
        EXPECT_EQ(main.ram0, 24000000u);
        EXPECT_EQ(main.ram4, 0u);
        EXPECT_LE(main.sp, 0x10000400u);
        EXPECT_GT(main.sp, 0x10000400u - 64) << "the reset handler keeps a small frame";
        // Between the bss and the stack nothing was written.
        for (uint32_t a = RAM_BASE + 8; a < 0x10000300; a += 4)
            ASSERT_EQ(m.cpu.word(a), LEFTOVER_WORD) << std::hex << "at 0x" << a;
    }
}

TEST_P(ResetTest, ClockSetupLeavesThePllRunning) {
    const support::Variant &v = variant();
    Machine m(imagePath());
    m.reset();
    const uint32_t mainclksel = m.cpu.word(SYSCON_BASE + 0x070);
    EXPECT_EQ(mainclksel, v.startUp == StartUp::RamOnly ? 0u : 3u);
}

// Where the start-up promises a loop behind main, a return from main stays in it and main is
// not entered again.
class ReturnFromMainTest : public ResetTest {};

INSTANTIATE_TEST_SUITE_P(
    Variants, ReturnFromMainTest,
    ::testing::ValuesIn(support::builtVariantsWith(&support::Variant::loopBehindMain)),
    support::instanceName);

TEST_P(ReturnFromMainTest, EndsInTheLoopBehindTheCall) {
    Machine m(imagePath());
    m.returnFromMain = true;
    m.reset(300000);
    const std::vector<std::string> called = names(m.calls);
    EXPECT_EQ(std::count(called.begin(), called.end(), "main"), 1);
    const uint32_t pc = m.cpu.reg(Emulator::PC);
    const auto reset = m.image.symbol("ResetISR");
    EXPECT_GE(pc, reset->value & ~1u);
    EXPECT_LT(pc, (reset->value & ~1u) + reset->size);
    EXPECT_EQ(m.image.halfword(pc), BRANCH_TO_SELF);
}

} // namespace
