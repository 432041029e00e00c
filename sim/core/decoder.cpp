// The instruction set as a table of encodings, read from the most significant bit down:
// 0 and 1 are fixed bits; d, n, m are register fields, i an immediate, r a register list and
// c a condition. A field's letters concatenate in order, so "01000100dmmmmddd" yields D:Rdn.
// The first matching row wins; what matches no row, or fails its row's check (an
// unpredictable encoding), decodes as undefined.
#include "decoder.h"

#include <bit>

#include <string_view>

namespace armv6m {

namespace {

// Adjusts the fields extracted from the pattern; false marks an unpredictable encoding.
using Prepare = bool (*)(Op &, uint32_t bits);

// One row of a table. The pattern's length sets the instruction width, 16 or 32 bits. A null
// prepare means the fields are used just as extracted; otherwise decode() calls it once all fields
// are filled in.
struct Encoding {
    std::string_view pattern;
    Kind kind;
    const char *name;
    Prepare prepare = nullptr;
};

// Moves the field's top bit up to bit 31, then lets the signed right shift copy it back down. With
// 8 bits, 0xFE becomes 0xFE000000 and then -2. The width must be 1 to 32, since 0 would shift by
// the full word size.
int32_t signExtend(uint32_t value, unsigned bits) {
    return int32_t(value << (32 - bits)) >> (32 - bits);
}

// The comma expression scales the immediate and then yields true, so these rows accept every
// encoding. Here the field counts halfwords: 3 becomes 6 bytes.
bool scale2(Op &op, uint32_t) {
    return op.imm <<= 1, true;
}
bool scale4(Op &op, uint32_t) {
    return op.imm <<= 2, true;
}
bool shift32(Op &op, uint32_t) { // LSR and ASR encode a shift of 32 as 0
    if (op.imm == 0) {
        op.imm = 32;
    }
    return true;
}
// These patterns have no n field, so op.n arrives as 0. Setting it to 13 lets the SP-relative rows
// share their kinds with the rows that name a base register.
bool spRelative(Op &op, uint32_t) {
    op.n = 13;
    op.imm <<= 2;
    return true;
}
// The field counts halfwords and is signed: 0xFE is -2, giving -4 bytes, kept in op.imm as
// 0xFFFFFFFC. The reach is -256 to +254 bytes.
bool branch8(Op &op, uint32_t) {
    return op.imm = uint32_t(signExtend(op.imm, 8) * 2), true;
}
bool branch11(Op &op, uint32_t) {
    return op.imm = uint32_t(signExtend(op.imm, 11) * 2), true;
}
bool addHighCheck(Op &op, uint32_t) {
    return !(op.d == 15 && op.m == 15);
}
// Refuses a pair of low registers, which has its own row under CMP (register), and PC on either
// side.
bool cmpHighCheck(Op &op, uint32_t) {
    return !(op.n < 8 && op.m < 8) && op.n != 15 && op.m != 15;
}
bool notPc(Op &op, uint32_t) {
    return op.m != 15;
}
// The multiple transfers keep their register count in op.m.
bool countList(Op &op) {
    // For PUSH and POP the count includes LR or PC, so it can reach 9. An empty list returns false
    // and so decodes as undefined.
    op.m = uint8_t(std::popcount(op.imm));
    return op.imm != 0;
}
bool pushList(Op &op, uint32_t) { // bit 8 is LR
    // Moves bit 8 of the list to the register's own number, so that bit k of op.imm stands for
    // register k. A field of 0x1F0 becomes 0x40F0, R4 to R7 and LR, with a count of 5.
    op.imm = (op.imm & 0xFF) | (op.imm >> 8) << 14;
    return countList(op);
}
bool popList(Op &op, uint32_t) { // bit 8 is PC
    op.imm = (op.imm & 0xFF) | (op.imm >> 8) << 15;
    return countList(op);
}
bool ldmList(Op &op, uint32_t) {
    return countList(op);
}
// base - 1 masks the registers below the base. With R2 as base, the list 0x0C (R2, R3) passes
// because 0x0C & 3 is 0, while 0x06 (R1, R2) is refused. LDM has no such condition and uses
// ldmList.
bool stmList(Op &op, uint32_t) { // a base in the list must be its lowest register
    uint32_t base = 1u << op.n;
    return countList(op) && (!(op.imm & base) || (op.imm & (base - 1)) == 0);
}
// Refuses 4, 10 to 15, 17 to 19 and everything above 20. MSR and MRS share this test on their
// 8-bit immediate.
bool validSysm(unsigned sysm) {
    return sysm <= 3 || (sysm >= 5 && sysm <= 9) || sysm == 16 || sysm == 20;
}
// The source register is in op.n here, whereas MRS has its destination in op.d; both refuse SP and
// PC.
bool msrCheck(Op &op, uint32_t) {
    return op.n != 13 && op.n != 15 && validSysm(op.imm);
}
bool mrsCheck(Op &op, uint32_t) {
    return op.d != 13 && op.d != 15 && validSysm(op.imm);
}
// Rebuilds the offset from the raw bits, because the letters alone would join J1 and J2 below the
// ten upper offset bits instead of above them. Each J bit is inverted when S is 0, so small
// offsets of either sign carry both as 1. For 0xF7FF 0xFFFE, S, J1 and J2 are 1, the offset is
// 0x1FFFFFC and the result is -4.
bool blOffset(Op &op, uint32_t bits) {
    uint32_t s = (bits >> 26) & 1, j1 = (bits >> 13) & 1, j2 = (bits >> 11) & 1;
    uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
    uint32_t offset =
        s << 24 | i1 << 23 | i2 << 22 | ((bits >> 16) & 0x3FF) << 12 | (bits & 0x7FF) << 1;
    op.imm = uint32_t(signExtend(offset, 25));
    return true;
}

// Row order matters where patterns overlap: UDF and SVC must precede B<cond>, whose condition
// field also matches them, and the named hints must precede the general hint row. A special case
// added below its general row would never be reached.
const Encoding kNarrow[] = {
    // Shift (immediate), add, subtract, move and compare
    {"00000iiiiimmmddd", Kind::lslImm, "LSLS (immediate)"},
    {"00001iiiiimmmddd", Kind::lsrImm, "LSRS (immediate)", shift32},
    {"00010iiiiimmmddd", Kind::asrImm, "ASRS (immediate)", shift32},
    {"0001100mmmnnnddd", Kind::addReg, "ADDS (register)"},
    {"0001101mmmnnnddd", Kind::subReg, "SUBS (register)"},
    {"0001110iiinnnddd", Kind::addImm3, "ADDS (immediate, 3 bits)"},
    {"0001111iiinnnddd", Kind::subImm3, "SUBS (immediate, 3 bits)"},
    {"00100dddiiiiiiii", Kind::movImm, "MOVS (immediate)"},
    {"00101nnniiiiiiii", Kind::cmpImm, "CMP (immediate)"},
    {"00110dddiiiiiiii", Kind::addImm8, "ADDS (immediate, 8 bits)"},
    {"00111dddiiiiiiii", Kind::subImm8, "SUBS (immediate, 8 bits)"},
    // Data processing
    {"0100000000mmmddd", Kind::andReg, "ANDS"},
    {"0100000001mmmddd", Kind::eorReg, "EORS"},
    {"0100000010mmmddd", Kind::lslReg, "LSLS (register)"},
    {"0100000011mmmddd", Kind::lsrReg, "LSRS (register)"},
    {"0100000100mmmddd", Kind::asrReg, "ASRS (register)"},
    {"0100000101mmmddd", Kind::adcReg, "ADCS"},
    {"0100000110mmmddd", Kind::sbcReg, "SBCS"},
    {"0100000111mmmddd", Kind::rorReg, "RORS"},
    {"0100001000mmmddd", Kind::tstReg, "TST"},
    {"0100001001mmmddd", Kind::rsbImm, "RSBS (immediate 0)"},
    {"0100001010mmmddd", Kind::cmpReg, "CMP (register)"},
    {"0100001011mmmddd", Kind::cmnReg, "CMN"},
    {"0100001100mmmddd", Kind::orrReg, "ORRS"},
    {"0100001101mmmddd", Kind::mulReg, "MULS"},
    {"0100001110mmmddd", Kind::bicReg, "BICS"},
    {"0100001111mmmddd", Kind::mvnReg, "MVNS"},
    // Special data instructions and branch and exchange
    {"01000100dmmmmddd", Kind::addHigh, "ADD (high registers)", addHighCheck},
    {"01000101nmmmmnnn", Kind::cmpHigh, "CMP (high registers)", cmpHighCheck},
    {"01000110dmmmmddd", Kind::movHigh, "MOV (high registers)"},
    {"010001110mmmm000", Kind::bx, "BX"},
    {"010001111mmmm000", Kind::blx, "BLX", notPc},
    // Loads and stores
    {"01001dddiiiiiiii", Kind::ldrLiteral, "LDR (literal)", scale4},
    {"0101000mmmnnnddd", Kind::strReg, "STR (register)"},
    {"0101001mmmnnnddd", Kind::strhReg, "STRH (register)"},
    {"0101010mmmnnnddd", Kind::strbReg, "STRB (register)"},
    {"0101011mmmnnnddd", Kind::ldrsbReg, "LDRSB (register)"},
    {"0101100mmmnnnddd", Kind::ldrReg, "LDR (register)"},
    {"0101101mmmnnnddd", Kind::ldrhReg, "LDRH (register)"},
    {"0101110mmmnnnddd", Kind::ldrbReg, "LDRB (register)"},
    {"0101111mmmnnnddd", Kind::ldrshReg, "LDRSH (register)"},
    {"01100iiiiinnnddd", Kind::strImm, "STR (immediate)", scale4},
    {"01101iiiiinnnddd", Kind::ldrImm, "LDR (immediate)", scale4},
    {"01110iiiiinnnddd", Kind::strbImm, "STRB (immediate)"},
    {"01111iiiiinnnddd", Kind::ldrbImm, "LDRB (immediate)"},
    {"10000iiiiinnnddd", Kind::strhImm, "STRH (immediate)", scale2},
    {"10001iiiiinnnddd", Kind::ldrhImm, "LDRH (immediate)", scale2},
    {"10010dddiiiiiiii", Kind::strImm, "STR (SP-relative)", spRelative},
    {"10011dddiiiiiiii", Kind::ldrImm, "LDR (SP-relative)", spRelative},
    // Address generation
    {"10100dddiiiiiiii", Kind::adr, "ADR", scale4},
    {"10101dddiiiiiiii", Kind::addSpImm, "ADD (SP plus immediate)", scale4},
    // Miscellaneous
    {"101100000iiiiiii", Kind::addSp, "ADD SP (immediate)", scale4},
    {"101100001iiiiiii", Kind::subSp, "SUB SP (immediate)", scale4},
    {"1011001000mmmddd", Kind::sxth, "SXTH"},
    {"1011001001mmmddd", Kind::sxtb, "SXTB"},
    {"1011001010mmmddd", Kind::uxth, "UXTH"},
    {"1011001011mmmddd", Kind::uxtb, "UXTB"},
    {"1011010rrrrrrrrr", Kind::push, "PUSH", pushList},
    {"10110110011i0010", Kind::cps, "CPS"},
    {"1011101000mmmddd", Kind::rev, "REV"},
    {"1011101001mmmddd", Kind::rev16, "REV16"},
    {"1011101011mmmddd", Kind::revsh, "REVSH"},
    {"1011110rrrrrrrrr", Kind::pop, "POP", popList},
    {"10111110iiiiiiii", Kind::bkpt, "BKPT"},
    {"1011111100000000", Kind::nop, "NOP"},
    {"1011111100010000", Kind::nop, "YIELD"},
    {"1011111100100000", Kind::wfe, "WFE"},
    {"1011111100110000", Kind::wfi, "WFI"},
    {"1011111101000000", Kind::sev, "SEV"},
    {"10111111iiii0000", Kind::nop, "hint (executes as NOP)"},
    // Multiple loads and stores
    {"11000nnnrrrrrrrr", Kind::stm, "STM", stmList},
    {"11001nnnrrrrrrrr", Kind::ldm, "LDM", ldmList},
    // Branches and supervisor call
    {"11011110iiiiiiii", Kind::undefined, "UDF"},
    {"11011111iiiiiiii", Kind::svc, "SVC"},
    {"1101cccciiiiiiii", Kind::bCond, "B<cond>", branch8},
    {"11100iiiiiiiiiii", Kind::b, "B", branch11},
};

// The first halfword forms the upper 16 bits of these patterns. No two rows overlap, so their
// order is free. The UDF.W row decodes just as an unmatched encoding would, but gives mnemonic() a
// name to report.
const Encoding kWide[] = {
    {"11110iiiiiiiiiii11i1iiiiiiiiiiii", Kind::bl, "BL", blOffset},
    {"111100111000nnnn10001000iiiiiiii", Kind::msr, "MSR", msrCheck},
    {"11110011111011111000ddddiiiiiiii", Kind::mrs, "MRS", mrsCheck},
    {"1111001110111111100011110100iiii", Kind::barrier, "DSB"},
    {"1111001110111111100011110101iiii", Kind::barrier, "DMB"},
    {"1111001110111111100011110110iiii", Kind::barrier, "ISB"},
    {"111101111111iiii1010iiiiiiiiiiii", Kind::undefined, "UDF.W"},
};

// Only 0 and 1 are compared; any letter accepts either bit value. Character 0 of the pattern
// stands for bit width - 1.
bool matches(std::string_view pattern, uint32_t bits) {
    unsigned width = unsigned(pattern.size());
    for (unsigned i = 0; i < width; ++i) {
        unsigned bit = (bits >> (width - 1 - i)) & 1;
        if ((pattern[i] == '0' && bit) || (pattern[i] == '1' && !bit)) {
            return false;
        }
    }
    return true;
}

// Gathers the bits under one letter, even when they are split. For 0x4485 and "01000100dmmmmddd",
// the d bits are 1 and then 101, giving 13. A letter the pattern lacks gives 0, which decode()
// relies on when it ORs two fields.
uint32_t field(std::string_view pattern, uint32_t bits, char letter) {
    uint32_t value = 0;
    unsigned width = unsigned(pattern.size());
    for (unsigned i = 0; i < width; ++i) {
        if (pattern[i] == letter) {
            value = value << 1 | ((bits >> (width - 1 - i)) & 1);
        }
    }
    return value;
}

// Scans linearly and returns a pointer into the constant table, so the result stays valid and
// needs no release; null means no row matched.
template <size_t N>
const Encoding *find(const Encoding (&table)[N], uint32_t bits) {
    for (const Encoding &e : table) {
        if (matches(e.pattern, bits)) {
            return &e;
        }
    }
    return nullptr;
}

// Shared by decode() and mnemonic(), so both select the same row. The second halfword is ignored
// for a narrow instruction.
const Encoding *lookup(uint16_t first, uint16_t second) {
    return isWide(first) ? find(kWide, uint32_t(first) << 16 | second) : find(kNarrow, first);
}

} // namespace

Op decode(uint16_t first, uint16_t second) {
    uint32_t bits = isWide(first) ? uint32_t(first) << 16 | second : first;
    // Starts as undefined, so an encoding without a row can be returned as it is.
    Op op{0, Kind::undefined, 0, 0, 0};
    const Encoding *e = lookup(first, second);
    if (e == nullptr) {
        return op;
    }
    op.kind = e->kind;
    op.d = uint8_t(field(e->pattern, bits, 'd'));
    // No pattern has both n and c, so the OR simply picks the one present: a conditional branch
    // carries its condition in op.n. In the same way, op.imm holds either an immediate or a
    // register list.
    op.n = uint8_t(field(e->pattern, bits, 'n') | field(e->pattern, bits, 'c'));
    op.m = uint8_t(field(e->pattern, bits, 'm'));
    op.imm = field(e->pattern, bits, 'i') | field(e->pattern, bits, 'r');
    // A refusal resets only the kind; the other fields keep what was extracted or adjusted, so
    // they mean nothing until the kind has been checked.
    if (e->prepare != nullptr && !e->prepare(op, bits)) {
        op.kind = Kind::undefined;
    }
    return op;
}

// Does not run the row's check, so an encoding that decode() turns into undefined for being
// unpredictable is still reported under its row's name.
const char *mnemonic(uint16_t first, uint16_t second) {
    const Encoding *e = lookup(first, second);
    return e == nullptr ? "undefined" : e->name;
}

} // namespace armv6m
