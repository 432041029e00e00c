// The test-side Thumb encoder against GNU as: each builder, with operands that set many bits of
// each field, is written out as its text, assembled, and compared halfword by halfword. What the
// tests label an instruction is then what an assembler makes of it.
#include "thumb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace support::thumb {
namespace {

std::vector<Instruction> assembledForArmv6m() {
    return {
        movs(r7, 0xA5),
        adds(r5, r4, r3),
        adds(r6, 0x5A),
        cmp(r2, 0xC3),
        muls(r3, r6),
        rors(r4, r7),
        mov(r8, r1),
        mov(r2, r12),
        mov(pc, r5),
        add(r12, r3),
        add(pc, r1),
        add(r1, sp),
        addSp(0x1FC),
        adr(r5, 0x3FC),
        ldr(r6, pc, 0x3FC),
        ldr(r3, sp, 0x2A4),
        ldr(r1, r6, 0x7C),
        ldr(r0, r1),
        str(r2, r5, 0x54),
        ldrb(r7, r3, 0x1F),
        strb(r4, r2, 0x15),
        strh(r6, r1, 0x3E),
        ldrh(r3, r7, 0x22),
        ldrsb(r1, r2, r3),
        ldrsh(r7, r6, r5),
        ldm(r2, {r0, r3, r5, r7}),
        ldm(r2, {r1, r2}),
        stm(r5, {r0, r1, r6}),
        push({r1, r3, r4, lr}),
        pop({r0, r2, r7, pc}),
        b(0),
        b(-2044),
        b(2050),
        beq(-252),
        bne(-6),
        bcc(258),
        bl(4),
        bl(0x2468AC),
        bl(-0x13578A),
        bx(r8),
        blx(r6),
        mrs(r3, Special::msp),
        mrs(r0, Special::primask),
        mrs(r1, Special::iepsr),
        mrs(r2, Special::xpsr),
        msr(Special::psp, r5),
        msr(Special::control, r1),
        dsb(),
        dmb(),
        isb(),
        sev(),
        wfe(),
        wfi(),
        cpsid(),
        cpsie(),
        svc(0xA5),
        udf(0x5A),
        bkpt(0xC3),
        word(0x10000100),
    };
}

// Those that ARMv6-M does not have, and NOP, which GNU as writes as `mov r8, r8` for ARMv6-M
// (the hint encoding, which ARMv6-M has as well, it writes only for ARMv7-M). The NOP ends the IT
// block.
std::vector<Instruction> assembledForArmv7m() {
    return {udfW(0xBEEF), cbz(r5, 130), itEq(), nop(), pushW({r1, r4, lr})};
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ThumbEncoder, AgreesWithGnuAs) {
    std::ostringstream listing;
    listing << ".syntax unified\n.thumb\n.p2align 2\n.arch armv6s-m\n";
    for (const Instruction &i : assembledForArmv6m())
        listing << i.text << '\n';
    listing << ".arch armv7-m\n";
    for (const Instruction &i : assembledForArmv7m())
        listing << i.text << '\n';
    const std::string base = ::testing::TempDir() + "thumb_encoder_" + std::to_string(getpid());
    std::ofstream(base + ".s") << listing.str();
    const std::string command = std::string(ARM_AS) + " -o " + base + ".o " + base + ".s && " +
                                ARM_OBJCOPY + " -O binary -j .text " + base + ".o " + base + ".bin";
    ASSERT_EQ(std::system((command + " > " + base + ".log 2>&1").c_str()), 0)
        << contents(base + ".log");
    EXPECT_EQ(contents(base + ".log"), "") << "the assembler warns";

    const std::string bytes = contents(base + ".bin");
    size_t at = 0;
    for (const std::vector<Instruction> &part : {assembledForArmv6m(), assembledForArmv7m()}) {
        for (const Instruction &i : part) {
            std::vector<uint16_t> theirs;
            for (size_t k = 0; k < i.halfwords.size() && at + 1 < bytes.size(); ++k, at += 2)
                theirs.push_back(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
            EXPECT_EQ(i.halfwords, theirs) << i.text;
        }
    }
    EXPECT_EQ((at + 3) & ~size_t(3), bytes.size()) << "the section is padded to a word";
    if (!HasFailure()) // else the files stay for a look
        for (const char *suffix : {".s", ".o", ".bin", ".log"})
            std::remove((base + suffix).c_str());
}

} // namespace
} // namespace support::thumb
