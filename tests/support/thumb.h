#pragma once

// A small Thumb encoder for the tests: each builder returns an instruction's halfwords together
// with its text as an assembler takes it, so that a test's label and its bits come from the same
// operands. Written from the instruction set's encoding tables, apart from the simulator's
// decoder; thumb_test.cpp checks it against GNU as.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace support::thumb {

struct Instruction {
    std::string text;                // "movs r0, #1"
    std::vector<uint16_t> halfwords; // in memory order
};

// The halfwords of a program, one instruction after the other.
std::vector<uint16_t> assemble(const std::vector<Instruction> &program);
// The text as a test name: "ldr r0, [r1]" gives "ldr_r0_r1".
std::string identifier(const std::string &text);

enum class Reg : uint8_t {};
inline constexpr Reg r0{0}, r1{1}, r2{2}, r3{3}, r4{4}, r5{5}, r6{6}, r7{7}, r8{8}, r12{12}, sp{13},
    lr{14}, pc{15};
using RegList = std::initializer_list<Reg>;

// The special registers of MRS and MSR, by their SYSm numbers.
// SYSm: the xPSR views 0 to 7 (4 is reserved), then the stack pointers and the masks.
enum class Special : uint8_t {
    apsr = 0,
    iapsr = 1,
    eapsr = 2,
    xpsr = 3,
    ipsr = 5,
    epsr = 6,
    iepsr = 7,
    msp = 8,
    psp = 9,
    primask = 16,
    control = 20
};

// Branch offsets are from the branch's own address: b(0) is `b .`.
Instruction movs(Reg d, uint32_t imm);
Instruction adds(Reg d, Reg n, Reg m);
Instruction adds(Reg dn, uint32_t imm);
Instruction cmp(Reg n, uint32_t imm);
Instruction muls(Reg dm, Reg n); // muls dm, n, dm
Instruction rors(Reg dn, Reg m);
Instruction mov(Reg d, Reg m);  // any registers, flags untouched
Instruction add(Reg dn, Reg m); // any registers, flags untouched
Instruction addSp(uint32_t imm);
Instruction adr(Reg d, uint32_t imm);            // d = PC aligned down to a word, + imm
Instruction ldr(Reg t, Reg n, uint32_t imm = 0); // n may be pc (a literal) or sp
Instruction str(Reg t, Reg n, uint32_t imm = 0);
Instruction ldrb(Reg t, Reg n, uint32_t imm = 0);
Instruction strb(Reg t, Reg n, uint32_t imm = 0);
Instruction strh(Reg t, Reg n, uint32_t imm = 0);
Instruction ldrh(Reg t, Reg n, uint32_t imm = 0);
Instruction ldrsb(Reg t, Reg n, Reg m); // register offset, the only form there is
Instruction ldrsh(Reg t, Reg n, Reg m);
Instruction ldm(Reg n, RegList list);
Instruction stm(Reg n, RegList list);
Instruction push(RegList list);
Instruction pop(RegList list); // an empty list is unpredictable, and no assembler takes it
Instruction b(int32_t offset);
Instruction beq(int32_t offset);
Instruction bne(int32_t offset);
Instruction bcc(int32_t offset);
Instruction bl(int32_t offset);
Instruction bx(Reg m);
Instruction blx(Reg m);
// BX with its should-be-zero bits 2:0 set to `bits`: unpredictable, and no assembler makes it.
Instruction bxWithLowBits(Reg m, unsigned bits);
Instruction mrs(Reg d, Special s);
Instruction msr(Special s, Reg n);
Instruction dsb();
Instruction dmb();
Instruction isb();
Instruction nop();
Instruction sev();
Instruction wfe();
Instruction wfi();
Instruction cpsid();
Instruction cpsie();
Instruction svc(uint32_t imm);
Instruction udf(uint32_t imm);
Instruction bkpt(uint32_t imm);
Instruction word(uint32_t value); // literal data

// Thumb-2 instructions that ARMv6-M does not have.
Instruction udfW(uint32_t imm);
Instruction cbz(Reg n, int32_t offset);
Instruction itEq();
Instruction pushW(RegList list);

} // namespace support::thumb
