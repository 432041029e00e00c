/*
 * Turns operands into Thumb machine code and the matching assembler text in one step. Helpers in
 * the unnamed namespace work in two groups: one checks operands and moves them into bit fields,
 * throwing std::invalid_argument on a bad one, the other spells the same operands for the text.
 * The builders combine the bits with a fixed opcode and hand both results to `one` or `two`, some
 * through a helper shared by their family. `assemble` finally joins the halfwords of several
 * instructions.
 */
#include "thumb.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace support::thumb {

namespace {

unsigned num(Reg r) {
    return unsigned(r);
}

std::string name(Reg r) {
    static const char *const kNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                           "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
    // Reg can hold any uint8_t, so the value must be at most 15 to stay inside the table.
    return kNames[num(r)];
}

std::string name(Special s) {
    switch (s) {
    case Special::apsr:
        return "apsr";
    case Special::iapsr:
        return "iapsr";
    case Special::eapsr:
        return "eapsr";
    case Special::xpsr:
        return "xpsr";
    case Special::ipsr:
        return "ipsr";
    case Special::epsr:
        return "epsr";
    case Special::iepsr:
        return "iepsr";
    case Special::msp:
        return "msp";
    case Special::psp:
        return "psp";
    case Special::primask:
        return "primask";
    case Special::control:
        return "control";
    }
    // Reached for a number without an enumerator, such as the reserved 4.
    return "?";
}

void require(bool ok, const std::string &what) {
    if (!ok)
        throw std::invalid_argument("thumb encoder: " + what);
}

// A three-bit register field has no room for r8 and above: their fourth bit would spill into the
// neighbouring field, so they throw here.
unsigned low(Reg r) {
    require(num(r) < 8, name(r) + " is not one of r0-r7");
    return num(r);
}

// `value` as a field of `bits` bits after dividing by `scale`.
uint32_t field(uint32_t value, unsigned bits, unsigned scale, const std::string &what) {
    // The limit applies after scaling: with 8 bits and scale 4, 0x3FC becomes 255 and passes,
    // while 0x400 becomes 256 and throws, as does 0x3FE, which is no multiple of 4.
    require(value % scale == 0 && value / scale < (1u << bits), what + ": out of range");
    return value / scale;
}

// Appended rather than concatenated: GCC 12 warns wrongly about "#" + std::to_string(...).
std::string imm(uint32_t value) {
    std::string text = "#";
    return text.append(std::to_string(value));
}

// "." is the branch's own address, the same origin the offset counts from: 2050 gives ".+2050" and
// -6 gives ".-6".
std::string target(int32_t offset) {
    std::string text = offset == 0 ? "." : offset > 0 ? ".+" : ".-";
    return offset == 0 ? text : text.append(std::to_string(offset > 0 ? offset : -offset));
}

std::string list(RegList regs) {
    std::string text = "{";
    // Beyond the opening brace, text means a register came before and a comma is due. Registers
    // appear in the order given, whereas their bits do not depend on it.
    for (Reg r : regs)
        text += (text.size() > 1 ? ", " : "") + name(r);
    return text + "}";
}

// A list of r0-r7 as bits 0-7.
uint32_t lowList(RegList regs) {
    uint32_t bits = 0;
    for (Reg r : regs)
        bits |= 1u << low(r);
    return bits;
}

// The list of PUSH (with lr) or POP (with pc): r0-r7 as bits 0-7, `extra` as bit 8.
uint32_t stackList(RegList regs, Reg extra) {
    uint32_t bits = 0;
    // `extra` is compared first because `low` would reject it; other registers above r7 still
    // throw. {r1, r3, r4, lr} gives 0x11A, which makes the PUSH 0xB51A.
    for (Reg r : regs)
        bits |= r == extra ? 1u << 8 : 1u << low(r);
    return bits;
}

// The cast drops whatever lies above bit 15, so operands have to be range-checked before they get
// here.
Instruction one(std::string text, uint32_t halfword) {
    return {std::move(text), {uint16_t(halfword)}};
}

Instruction two(std::string text, uint32_t first, uint32_t second) {
    return {std::move(text), {uint16_t(first), uint16_t(second)}};
}

// The PC-relative offset of a branch, which counts from its address + 4, in halfwords.
uint32_t branchField(int32_t offset, unsigned bits) {
    // An odd offset is truncated here but refused by the next check. Eight bits reach from -252 to
    // 258, eleven from -2044 to 2050.
    const int32_t halfwords = (offset - 4) / 2;
    require(offset % 2 == 0 && halfwords >= -(1 << (bits - 1)) && halfwords < (1 << (bits - 1)),
            "branch offset " + std::to_string(offset) + " out of range");
    // The mask keeps the low bits of the two's complement: offset 0 is -2 halfwords, 0x7FE in
    // eleven bits, so `b .` is 0xE7FE.
    return uint32_t(halfwords) & ((1u << bits) - 1);
}

// The condition goes to bits 11-8. Values 0xE and 0xF are not conditions there: they select UDF
// and SVC, which have builders of their own.
Instruction conditional(const char *mnemonic, unsigned cond, int32_t offset) {
    return one(std::string(mnemonic) + " " + target(offset),
               0xD000 | cond << 8 | branchField(offset, 8));
}

// LDR, STR, LDRB, STRB, STRH with an immediate offset: opcode in bits 15-11, scaled imm5.
Instruction memory(const char *mnemonic, uint32_t opcode, unsigned scale, Reg t, Reg n,
                   uint32_t offset) {
    // A zero offset is left out of the text but still encoded as imm5 = 0. For ldr r1, [r6, #124]
    // the field is 124 / 4 = 31 and the halfword 0x6FF1.
    std::string address = "[" + name(n) + (offset ? ", " + imm(offset) : "") + "]";
    return one(std::string(mnemonic) + " " + name(t) + ", " + address,
               opcode << 11 | field(offset, 5, scale, mnemonic) << 6 | low(n) << 3 | low(t));
}

Instruction registerOffset(const char *mnemonic, uint32_t opcode, Reg t, Reg n, Reg m) {
    return one(std::string(mnemonic) + " " + name(t) + ", [" + name(n) + ", " + name(m) + "]",
               opcode << 9 | low(m) << 6 | low(n) << 3 | low(t));
}

// The low four bits stay zero; with any of them set the same opcode is an IT instruction, as in
// `itEq`.
Instruction hint(const char *mnemonic, uint32_t op) {
    return one(mnemonic, 0xBF00 | op << 4);
}

// The final 0xF is the option for a full-system barrier, written "sy" in the text.
Instruction barrier(const char *mnemonic, uint32_t op) {
    return two(std::string(mnemonic) + " sy", 0xF3BF, 0x8F00 | op << 4 | 0xF);
}

} // namespace

// No padding is inserted, so a literal that a PC-relative load is to reach must be brought to a
// word boundary by the program itself, for example with a `nop`.
std::vector<uint16_t> assemble(const std::vector<Instruction> &program) {
    std::vector<uint16_t> halfwords;
    for (const Instruction &i : program)
        halfwords.insert(halfwords.end(), i.halfwords.begin(), i.halfwords.end());
    return halfwords;
}

// Each run of other characters becomes one underscore, with none at the start; the last loop
// removes one at the end. Texts that differ only in punctuation share a result: "b .+4" and "b
// .-4" both give "b_4".
std::string identifier(const std::string &text) {
    std::string id;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            id += c;
        else if (!id.empty() && id.back() != '_')
            id += '_';
    }
    while (!id.empty() && id.back() == '_')
        id.pop_back();
    return id;
}

Instruction movs(Reg d, uint32_t value) {
    return one("movs " + name(d) + ", " + imm(value),
               0x2000 | low(d) << 8 | field(value, 8, 1, "movs"));
}

Instruction adds(Reg d, Reg n, Reg m) {
    return one("adds " + name(d) + ", " + name(n) + ", " + name(m),
               0x1800 | low(m) << 6 | low(n) << 3 | low(d));
}

Instruction adds(Reg dn, uint32_t value) {
    return one("adds " + name(dn) + ", " + imm(value),
               0x3000 | low(dn) << 8 | field(value, 8, 1, "adds"));
}

Instruction cmp(Reg n, uint32_t value) {
    return one("cmp " + name(n) + ", " + imm(value),
               0x2800 | low(n) << 8 | field(value, 8, 1, "cmp"));
}

// The product replaces dm, so the text names it twice while the encoding holds it once.
Instruction muls(Reg dm, Reg n) {
    return one("muls " + name(dm) + ", " + name(n) + ", " + name(dm),
               0x4340 | low(n) << 3 | low(dm));
}

Instruction rors(Reg dn, Reg m) {
    return one("rors " + name(dn) + ", " + name(m), 0x41C0 | low(m) << 3 | low(dn));
}

// All sixteen registers fit because d is split: its bit 3 goes to bit 7, the rest to bits 2-0,
// while m lies whole in bits 6-3. mov r8, r1 is 0x4688. `add` below splits dn the same way.
Instruction mov(Reg d, Reg m) {
    return one("mov " + name(d) + ", " + name(m),
               0x4600 | (num(d) & 8) << 4 | num(m) << 3 | (num(d) & 7));
}

Instruction add(Reg dn, Reg m) {
    return one("add " + name(dn) + ", " + name(m),
               0x4400 | (num(dn) & 8) << 4 | num(m) << 3 | (num(dn) & 7));
}

Instruction addSp(uint32_t value) {
    return one("add sp, " + imm(value), 0xB000 | field(value, 7, 4, "add sp"));
}

// Spelled as an add to pc because the assembler's adr takes a label, whereas the operand here is a
// plain offset.
Instruction adr(Reg d, uint32_t value) {
    return one("add " + name(d) + ", pc, " + imm(value),
               0xA000 | low(d) << 8 | field(value, 8, 4, "adr"));
}

Instruction ldr(Reg t, Reg n, uint32_t offset) {
    // These two bases have their own opcodes, with t in bits 10-8 and eight offset bits, reaching
    // 1020 bytes instead of the 124 of the general form. The text for pc shows its offset even
    // when it is 0.
    if (n == pc || n == sp) {
        std::string address = "[" + name(n) + (offset || n == pc ? ", " + imm(offset) : "") + "]";
        return one("ldr " + name(t) + ", " + address,
                   (n == pc ? 0x4800 : 0x9800) | low(t) << 8 | field(offset, 8, 4, "ldr"));
    }
    return memory("ldr", 0b01101, 4, t, n, offset);
}

Instruction str(Reg t, Reg n, uint32_t offset) {
    return memory("str", 0b01100, 4, t, n, offset);
}

Instruction ldrb(Reg t, Reg n, uint32_t offset) {
    return memory("ldrb", 0b01111, 1, t, n, offset);
}

Instruction strb(Reg t, Reg n, uint32_t offset) {
    return memory("strb", 0b01110, 1, t, n, offset);
}

Instruction strh(Reg t, Reg n, uint32_t offset) {
    return memory("strh", 0b10000, 2, t, n, offset);
}

Instruction ldrh(Reg t, Reg n, uint32_t offset) {
    return memory("ldrh", 0b10001, 2, t, n, offset);
}

Instruction ldrsb(Reg t, Reg n, Reg m) {
    return registerOffset("ldrsb", 0b0101011, t, n, m);
}

Instruction ldrsh(Reg t, Reg n, Reg m) {
    return registerOffset("ldrsh", 0b0101111, t, n, m);
}

Instruction ldm(Reg n, RegList regs) {
    const uint32_t bits = lowList(regs);
    // A base that is also in the list gets the loaded value instead of the advanced address, so
    // the "!" is dropped. Only the text changes: the list bits alone tell the processor.
    const bool writeBack = !(bits & 1u << low(n));
    return one("ldm " + name(n) + (writeBack ? "!, " : ", ") + list(regs),
               0xC800 | low(n) << 8 | bits);
}

Instruction stm(Reg n, RegList regs) {
    return one("stm " + name(n) + "!, " + list(regs), 0xC000 | low(n) << 8 | lowList(regs));
}

Instruction push(RegList regs) {
    return one("push " + list(regs), 0xB400 | stackList(regs, lr));
}

Instruction pop(RegList regs) {
    return one("pop " + list(regs), 0xBC00 | stackList(regs, pc));
}

Instruction b(int32_t offset) {
    return one("b " + target(offset), 0xE000 | branchField(offset, 11));
}

Instruction beq(int32_t offset) {
    return conditional("beq", 0x0, offset);
}

Instruction bne(int32_t offset) {
    return conditional("bne", 0x1, offset);
}

Instruction bcc(int32_t offset) {
    return conditional("bcc", 0x3, offset);
}

Instruction bl(int32_t offset) {
    const int32_t halfwords = (offset - 4) / 2;
    require(offset % 2 == 0 && halfwords >= -(1 << 23) && halfwords < (1 << 23),
            "bl offset out of range");
    // Bit 23 is the sign and the offset's low 21 bits are stored as they are. Bits 22 and 21 are
    // stored inverted and XORed with the sign, so both j bits are 1 for near targets in either
    // direction: bl(4) is 0xF000 0xF800.
    const uint32_t value = uint32_t(halfwords), s = value >> 23 & 1;
    const uint32_t j1 = (~(value >> 22) ^ s) & 1, j2 = (~(value >> 21) ^ s) & 1;
    return two("bl " + target(offset), 0xF000 | s << 10 | (value >> 11 & 0x3FF),
               0xD000 | j1 << 13 | j2 << 11 | (value & 0x7FF));
}

Instruction bx(Reg m) {
    return one("bx " + name(m), 0x4700 | num(m) << 3);
}

Instruction blx(Reg m) {
    return one("blx " + name(m), 0x4780 | num(m) << 3);
}

// Zero is refused because it would encode the ordinary `bx`. The note in the text keeps the label
// distinct from that one.
Instruction bxWithLowBits(Reg m, unsigned bits) {
    require(bits > 0 && bits < 8, "bits 2:0");
    return one("bx " + name(m) + " (bits 2:0 = " + std::to_string(bits) + ")",
               0x4700 | num(m) << 3 | bits);
}

// The enumerator's value goes straight into the low byte of the second halfword. d sits in that
// halfword too, whereas `msr` puts its register in the first.
Instruction mrs(Reg d, Special s) {
    return two("mrs " + name(d) + ", " + name(s), 0xF3EF, 0x8000 | num(d) << 8 | unsigned(s));
}

Instruction msr(Special s, Reg n) {
    return two("msr " + name(s) + ", " + name(n), 0xF380 | num(n), 0x8800 | unsigned(s));
}

Instruction dsb() {
    return barrier("dsb", 0x4);
}

Instruction dmb() {
    return barrier("dmb", 0x5);
}

Instruction isb() {
    return barrier("isb", 0x6);
}

Instruction nop() {
    return hint("nop", 0x0);
}

Instruction wfe() {
    return hint("wfe", 0x2);
}

Instruction wfi() {
    return hint("wfi", 0x3);
}

Instruction sev() {
    return hint("sev", 0x4);
}

// Sets PRIMASK, which holds off interrupts; `cpsie` clears it again and differs only in bit 4.
Instruction cpsid() {
    return one("cpsid i", 0xB672);
}

Instruction cpsie() {
    return one("cpsie i", 0xB662);
}

Instruction svc(uint32_t value) {
    return one("svc " + imm(value), 0xDF00 | field(value, 8, 1, "svc"));
}

Instruction udf(uint32_t value) {
    return one("udf " + imm(value), 0xDE00 | field(value, 8, 1, "udf"));
}

Instruction bkpt(uint32_t value) {
    return one("bkpt " + imm(value), 0xBE00 | field(value, 8, 1, "bkpt"));
}

Instruction word(uint32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, ".word 0x%08X", value);
    // Low half first, as a little-endian word lies in memory: 0x10000100 gives 0x0100, then
    // 0x1000.
    return two(text, value & 0xFFFF, value >> 16);
}

Instruction udfW(uint32_t value) {
    // Called only for its range check; the value is then split 4 + 12 bits, so 0xBEEF gives 0xF7FB
    // 0xAEEF.
    field(value, 16, 1, "udf.w");
    return two("udf.w " + imm(value), 0xF7F0 | value >> 12, 0xA000 | (value & 0xFFF));
}

Instruction cbz(Reg n, int32_t offset) {
    // Only forward offsets from 4 to 130 fit: a smaller one wraps to a huge unsigned value and is
    // refused. 130 gives 63, whose top bit goes to bit 9 and the rest to bits 7-3.
    const uint32_t halfwords = field(uint32_t(offset - 4), 6, 2, "cbz offset");
    return one("cbz " + name(n) + ", " + target(offset),
               0xB100 | (halfwords >> 5) << 9 | (halfwords & 0x1F) << 3 | low(n));
}

// Condition EQ is 0 in bits 7-4; the mask 8 makes the block one instruction long.
Instruction itEq() {
    return one("it eq", 0xBF08);
}

Instruction pushW(RegList regs) {
    uint32_t bits = 0;
    for (Reg r : regs) {
        require(r != sp && r != pc, "push.w of sp or pc");
        // Each register has the bit of its own number, so lr is bit 14: {r1, r4, lr} gives 0x4012.
        bits |= 1u << num(r);
    }
    require(regs.size() >= 2, "push.w of fewer than two registers");
    return two("push.w " + list(regs), 0xE92D, bits);
}

} // namespace support::thumb
