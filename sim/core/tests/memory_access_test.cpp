// Loads and stores where the inline paths end: at the edges of flash and SRAM, in a second direct
// region that they do not reach, through the bus, and narrow loads of a word just stored.
#include "core_fixture.h"

namespace armv6m::test {
namespace {

constexpr uint32_t kRam2 = 0x20000000; // direct, but not one of the inline paths' two regions
constexpr uint32_t kNowhere = 0x30000000;

// Flash, SRAM, a second direct RAM and a peripheral block behind the bus, every word of them
// holding its own address with the high halfword flipped. The instruction under test runs at
// kReset; HardFault and everything else go to a `b .`.
struct EdgeBoard : Board {
    explicit EdgeBoard(const Instruction &insn) {
        bus.addMemory(kRam2, 0x400, true, true);
        bus.addMemory(kPeripheral, 0x100, true, false);
        for (uint32_t base : {0u, kSram, kRam2, kPeripheral}) {
            std::vector<uint8_t> &bytes = bus.memory(base).bytes;
            for (uint32_t a = 0; a < bytes.size(); a += 4) {
                uint32_t value = (base + a) ^ 0xA5A50000;
                std::memcpy(&bytes[a], &value, 4);
            }
        }
        put(0, kStackTop);
        for (unsigned e = 1; e < 48; ++e) {
            put(4 * e, kIdle | 1);
        }
        put(4, kReset | 1);
        code(kIdle, {b(0)});
        code(kReset, {insn, b(0)});
    }
};

struct Transfer {
    const char *name;
    Instruction insn;
    uint32_t r0, sp; // the base of LDM, STM and single accesses; SP for PUSH and POP
    bool faults;
};

void PrintTo(const Transfer &t, std::ostream *os) {
    *os << t.name;
}

class RegionEdges : public ::testing::TestWithParam<Transfer> {};

// Against the same instruction with the inline paths closed (a watchpoint where nothing goes
// makes every access go word by word out of line): the same registers, cycles, memory, bus
// writes and exception.
TEST_P(RegionEdges, InlineAndOutOfLineAgree) {
    const Transfer &t = GetParam();
    EdgeBoard inlined(t.insn), outOfLine(t.insn);
    outOfLine.core.setWatchpoint(kNowhere, 4, Core::Watch::Access, true);
    for (EdgeBoard *board : {&inlined, &outOfLine}) {
        Core &core = board->core;
        core.reset();
        for (unsigned r = 1; r < 8; ++r) {
            core.setReg(r, 0xC0DE0000 + r);
        }
        core.setReg(0, t.r0);
        core.setReg(13, t.sp);
        core.setReg(14, kIdle | 1);
        core.run(core.cycles() + 1); // the instruction, and the exception entry if it faults
    }
    Core &core = inlined.core;
    EXPECT_EQ(core.ipsr() == kHardFault || core.lockedUp(), t.faults);
    EXPECT_TRUE(sameCoreState(core, outOfLine.core));
    EXPECT_EQ(core.lowestSp(), outOfLine.core.lowestSp());
    for (uint32_t base : {0u, kSram, kRam2, kPeripheral}) {
        EXPECT_EQ(inlined.bus.memory(base).bytes, outOfLine.bus.memory(base).bytes)
            << "memory at " << std::hex << base;
    }
    EXPECT_EQ(inlined.bus.writes, outOfLine.bus.writes);
}

constexpr uint32_t kTop = kStackTop, kFlashEnd = 0x1000;
const uint32_t kSp = kSram + 0x200; // room for a HardFault frame

INSTANTIATE_TEST_SUITE_P(
    Multiple, RegionEdges,
    ::testing::Values(
        Transfer{"push_fills_the_top_of_sram", push({r4, r5, r6, r7, lr}), 0, kTop, false},
        Transfer{"push_below_the_start_of_sram", push({r1, r2, r3}), 0, kSram + 8, true},
        Transfer{"push_wraps_below_zero", push({r1, r2, r3}), 0, 8, true},
        Transfer{"pop_the_last_words_of_sram", pop({r1, r2, r3}), 0, kTop - 12, false},
        Transfer{"pop_pc_from_the_last_word", pop({r1, pc}), 0, kTop - 8, false},
        Transfer{"pop_past_the_end_of_sram", pop({r1, r2}), 0, kTop - 4, true},
        Transfer{"ldm_the_last_words_of_sram", ldm(r0, {r1, r2, r3}), kTop - 12, kSp, false},
        Transfer{"ldm_past_the_end_of_sram", ldm(r0, {r1, r2, r3}), kTop - 8, kSp, true},
        Transfer{"ldm_base_in_the_list", ldm(r0, {r0, r1, r2}), kSram + 0x40, kSp, false},
        Transfer{"ldm_the_last_words_of_flash", ldm(r0, {r1, r2}), kFlashEnd - 8, kSp, false},
        Transfer{"ldm_past_the_end_of_flash", ldm(r0, {r1, r2}), kFlashEnd - 4, kSp, true},
        Transfer{"ldm_misaligned", ldm(r0, {r1, r2}), kSram + 2, kSp, true},
        Transfer{"ldm_from_a_peripheral", ldm(r0, {r1, r2, r3}), kPeripheral + 0x10, kSp, false},
        Transfer{"ldm_from_the_other_ram", ldm(r0, {r1, r2, r3}), kRam2 + 0x3F4, kSp, false},
        Transfer{"stm_the_last_words_of_sram", stm(r0, {r1, r2, r3}), kTop - 12, kSp, false},
        Transfer{"stm_past_the_end_of_sram", stm(r0, {r1, r2, r3}), kTop - 8, kSp, true},
        Transfer{"stm_to_flash", stm(r0, {r1, r2}), 0x800, kSp, true},
        Transfer{"stm_to_a_peripheral", stm(r0, {r1, r2, r3}), kPeripheral + 0x10, kSp, false},
        Transfer{"stm_to_the_other_ram", stm(r0, {r1, r2, r3}), kRam2, kSp, false},
        Transfer{"stm_wraps_past_the_top", stm(r0, {r1, r2}), 0xFFFFFFFC, kSp, true},
        Transfer{"stm_from_the_end_of_the_other_ram", stm(r0, {r1, r2}), kRam2 + 0x3FC, kSp, true}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Single, RegionEdges,
    ::testing::Values(
        Transfer{"ldr_the_last_word_of_sram", ldr(r1, r0), kTop - 4, kSp, false},
        Transfer{"ldr_past_the_end_of_sram", ldr(r1, r0), kTop, kSp, true},
        Transfer{"ldr_misaligned_at_the_end", ldr(r1, r0), kTop - 2, kSp, true},
        Transfer{"ldrh_the_last_halfword", ldrh(r1, r0), kTop - 2, kSp, false},
        Transfer{"ldrb_the_last_byte_of_flash", ldrb(r1, r0), kFlashEnd - 1, kSp, false},
        Transfer{"strb_the_last_byte_of_sram", strb(r1, r0), kTop - 1, kSp, false},
        Transfer{"strh_to_flash", strh(r1, r0), 0x802, kSp, true},
        Transfer{"str_to_the_other_ram", str(r1, r0), kRam2 + 0x3FC, kSp, false},
        Transfer{"ldrh_from_a_peripheral", ldrh(r1, r0), kPeripheral + 6, kSp, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Byte and halfword loads of a word just stored, and a word load after a byte store, in each
// kind of memory.
class NarrowAfterStore : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NarrowAfterStore, ReadsWhatWasStored) {
    EdgeBoard board(nop());
    board.code(kReset, {str(r1, r0), ldrb(r2, r0, 1), ldrh(r3, r0, 2), ldrsb(r4, r0, r5),
                        ldrsh(r6, r0, r7), strb(r5, r0), ldr(r7, r0), b(0)});
    Core &core = board.core;
    core.reset();
    core.setReg(0, GetParam());
    core.setReg(1, 0x80FF7F01);
    core.setReg(5, 3);
    core.setReg(7, 2);
    core.run(40);
    ASSERT_EQ(core.reg(15), kReset + 14) << "ran to the end";
    EXPECT_EQ(core.reg(2), 0x7Fu);
    EXPECT_EQ(core.reg(3), 0x80FFu);
    EXPECT_EQ(core.reg(4), 0xFFFFFF80u);
    EXPECT_EQ(core.reg(6), 0xFFFF80FFu);
    EXPECT_EQ(core.reg(7), 0x80FF7F03u);
}

INSTANTIATE_TEST_SUITE_P(
    Memories, NarrowAfterStore, ::testing::Values(kSram + 0x100, kRam2 + 0x100, kPeripheral + 0x20),
    [](const auto &info) {
        return std::string(info.index == 0 ? "sram" : info.index == 1 ? "other_ram" : "peripheral");
    });

} // namespace
} // namespace armv6m::test
