/*
 * These handlers compute one result from registers or op.imm, store it in r_[op.d], record flags
 * where the instruction has them, and end in next(), which steps PC by 2 and charges the cycles.
 * Additions, subtractions and compares that set flags go through addWithCarry; logic, moves and
 * shifts call setNZ and leave V alone. Subtraction is addition of the complement with a carry in,
 * so C means "no borrow". The exceptions to the common ending are addHigh and movHigh, which leave
 * through branchTo when the destination is PC.
 */
#pragma once

// Data processing: shifts, arithmetic, logic, moves, extends and byte reversal.
#include "isa.h"

namespace armv6m {

inline void Isa::lslImm(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.m];
    // A shift of 0 is a plain move that keeps C, and skipping it avoids x >> 32, which C++ leaves
    // undefined. Shifting 0x20000001 by 3 takes C from bit 29, so C is 1 and the result is 8.
    if (op.imm != 0) {
        c.c_ = (x >> (32 - op.imm)) & 1;
        x <<= op.imm;
    }
    c.r_[op.d] = x;
    setNZ(c, x);
    next(h, op, timing::kAlu);
}

inline void Isa::lsrImm(Core &c, Hot &h, const Op &op) { // op.imm is 1..32
    uint32_t x = c.r_[op.m];
    // C is the last bit shifted out, so it has to be read before x changes.
    c.c_ = (x >> (op.imm - 1)) & 1;
    // C++ does not define a 32-bit shift by 32, so that case is written out; C has by then taken
    // bit 31.
    x = op.imm == 32 ? 0 : x >> op.imm;
    c.r_[op.d] = x;
    setNZ(c, x);
    next(h, op, timing::kAlu);
}

inline void Isa::asrImm(Core &c, Hot &h, const Op &op) { // op.imm is 1..32
    int32_t x = int32_t(c.r_[op.m]);
    c.c_ = (x >> (op.imm - 1)) & 1;
    // Shifting by 31 already fills the word with the sign, which is also the answer for 32:
    // 0x80000000 becomes 0xFFFFFFFF.
    x = op.imm == 32 ? x >> 31 : x >> op.imm;
    c.r_[op.d] = uint32_t(x);
    setNZ(c, uint32_t(x));
    next(h, op, timing::kAlu);
}

inline void Isa::addReg(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = addWithCarry(c, c.r_[op.n], c.r_[op.m], false);
    next(h, op, timing::kAlu);
}

inline void Isa::subReg(Core &c, Hot &h, const Op &op) {
    // n - m is computed as n + ~m + 1. 5 - 3 gives 2 with C set; 3 - 5 gives 0xFFFFFFFE with C
    // clear, meaning a borrow.
    c.r_[op.d] = addWithCarry(c, c.r_[op.n], ~c.r_[op.m], true);
    next(h, op, timing::kAlu);
}

inline void Isa::addImm3(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = addWithCarry(c, c.r_[op.n], op.imm, false);
    next(h, op, timing::kAlu);
}

inline void Isa::subImm3(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = addWithCarry(c, c.r_[op.n], ~op.imm, true);
    next(h, op, timing::kAlu);
}

inline void Isa::movImm(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = op.imm;
    setNZ(c, op.imm);
    next(h, op, timing::kAlu);
}

inline void Isa::cmpImm(Core &c, Hot &h, const Op &op) {
    // The difference is dropped; the call is made for the flags it sets.
    addWithCarry(c, c.r_[op.n], ~op.imm, true);
    next(h, op, timing::kAlu);
}

inline void Isa::addImm8(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = addWithCarry(c, c.r_[op.d], op.imm, false);
    next(h, op, timing::kAlu);
}

inline void Isa::subImm8(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = addWithCarry(c, c.r_[op.d], ~op.imm, true);
    next(h, op, timing::kAlu);
}

inline void Isa::andReg(Core &c, Hot &h, const Op &op) {
    // op.d is both first operand and destination. C survives, so a carry from an earlier shift or
    // add can still be tested afterwards.
    uint32_t r = c.r_[op.d] & c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

inline void Isa::eorReg(Core &c, Hot &h, const Op &op) {
    uint32_t r = c.r_[op.d] ^ c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

inline void Isa::orrReg(Core &c, Hot &h, const Op &op) {
    uint32_t r = c.r_[op.d] | c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

inline void Isa::bicReg(Core &c, Hot &h, const Op &op) {
    uint32_t r = c.r_[op.d] & ~c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

inline void Isa::mvnReg(Core &c, Hot &h, const Op &op) {
    uint32_t r = ~c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

inline void Isa::tstReg(Core &c, Hot &h, const Op &op) {
    setNZ(c, c.r_[op.d] & c.r_[op.m]);
    next(h, op, timing::kAlu);
}

inline void Isa::mulReg(Core &c, Hot &h, const Op &op) { // C and V are left as they are
    // Keeps the low 32 bits, which are the same for signed and unsigned operands: 0x10000 *
    // 0x10000 gives 0 and sets Z.
    uint32_t r = c.r_[op.d] * c.r_[op.m];
    c.r_[op.d] = r;
    setNZ(c, r);
    next(h, op, timing::kAlu);
}

// Shifts by a register use its bottom byte; 0 leaves the value and C alone.
inline void Isa::lslReg(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.d];
    uint32_t s = c.r_[op.m] & 0xFF;
    if (s != 0) {
        // s can reach 255. At 32 the last bit out is bit 0, beyond that C is 0, and the && stops
        // the shift count from going negative.
        c.c_ = s <= 32 && ((x >> (32 - s)) & 1);
        x = s < 32 ? x << s : 0;
    }
    c.r_[op.d] = x;
    setNZ(c, x);
    next(h, op, timing::kAlu);
}

inline void Isa::lsrReg(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.d];
    uint32_t s = c.r_[op.m] & 0xFF;
    if (s != 0) {
        // Mirror of lslReg: at s == 32 C is bit 31, and above that it is 0.
        c.c_ = s <= 32 && ((x >> (s - 1)) & 1);
        x = s < 32 ? x >> s : 0;
    }
    c.r_[op.d] = x;
    setNZ(c, x);
    next(h, op, timing::kAlu);
}

inline void Isa::asrReg(Core &c, Hot &h, const Op &op) {
    int32_t x = int32_t(c.r_[op.d]);
    uint32_t s = c.r_[op.m] & 0xFF;
    if (s != 0) {
        // From 32 upwards every bit shifted out is a copy of the sign, so C and the whole result
        // come from bit 31.
        c.c_ = s < 32 ? (x >> (s - 1)) & 1 : uint32_t(x) >> 31;
        x = s < 32 ? x >> s : x >> 31;
    }
    c.r_[op.d] = uint32_t(x);
    setNZ(c, uint32_t(x));
    next(h, op, timing::kAlu);
}

inline void Isa::rorReg(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.d];
    uint32_t s = c.r_[op.m] & 0xFF;
    if (s != 0) {
        unsigned k = s & 31;
        // A non-zero multiple of 32 leaves the value as it is but still sets C below; the test
        // also avoids a shift by 32.
        if (k != 0) {
            x = (x >> k) | (x << (32 - k));
        }
        // The last bit rotated out at the bottom is now bit 31: 1 rotated by 1 gives 0x80000000
        // and C = 1.
        c.c_ = x >> 31;
    }
    c.r_[op.d] = x;
    setNZ(c, x);
    next(h, op, timing::kAlu);
}

inline void Isa::adcReg(Core &c, Hot &h, const Op &op) {
    // The old C is passed by value, so addWithCarry can overwrite c_ with the new carry.
    c.r_[op.d] = addWithCarry(c, c.r_[op.d], c.r_[op.m], c.c_);
    next(h, op, timing::kAlu);
}

inline void Isa::sbcReg(Core &c, Hot &h, const Op &op) {
    // A clear C takes one more off: 5 - 3 gives 2 with C set and 1 with C clear.
    c.r_[op.d] = addWithCarry(c, c.r_[op.d], ~c.r_[op.m], c.c_);
    next(h, op, timing::kAlu);
}

inline void Isa::rsbImm(Core &c, Hot &h, const Op &op) {
    // 0 - m as ~m + 0 + 1. C ends up set only for m == 0; negating 0x80000000 gives itself and
    // sets V.
    c.r_[op.d] = addWithCarry(c, ~c.r_[op.m], 0, true);
    next(h, op, timing::kAlu);
}

inline void Isa::cmpReg(Core &c, Hot &h, const Op &op) {
    addWithCarry(c, c.r_[op.d], ~c.r_[op.m], true);
    next(h, op, timing::kAlu);
}

inline void Isa::cmnReg(Core &c, Hot &h, const Op &op) {
    addWithCarry(c, c.r_[op.d], c.r_[op.m], false);
    next(h, op, timing::kAlu);
}

// High-register forms: no flags; a result in PC is a branch, one in SP is word-aligned.
inline void Isa::addHigh(Core &c, Hot &h, const Op &op) {
    // readReg makes a PC operand read as this instruction's address plus 4.
    uint32_t r = readReg(c, h, op.d) + readReg(c, h, op.m);
    if (op.d == 15) {
        branchTo(c, h, r, timing::kBranch);
        // branchTo has already set PC and charged the cycles; next() would step past the target.
        return;
    }
    if (op.d == 13) {
        setSp(c, r);
    } else {
        c.r_[op.d] = r;
    }
    next(h, op, timing::kAlu);
}

inline void Isa::cmpHigh(Core &c, Hot &h, const Op &op) {
    addWithCarry(c, c.r_[op.n], ~c.r_[op.m], true);
    next(h, op, timing::kAlu);
}

inline void Isa::movHigh(Core &c, Hot &h, const Op &op) {
    uint32_t r = readReg(c, h, op.m);
    if (op.d == 15) {
        branchTo(c, h, r, timing::kBranch);
        return;
    }
    if (op.d == 13) {
        setSp(c, r);
    } else {
        c.r_[op.d] = r;
    }
    next(h, op, timing::kAlu);
}

inline void Isa::adr(Core &c, Hot &h, const Op &op) {
    // The base is rounded down to a word: at 0x1002, PC reads 0x1006, the base is 0x1004, and an
    // offset of 8 gives 0x100C.
    c.r_[op.d] = ((h.pc + 4) & ~3u) + op.imm;
    next(h, op, timing::kAlu);
}

inline void Isa::addSpImm(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = c.r_[13] + op.imm;
    next(h, op, timing::kAlu);
}

inline void Isa::addSp(Core &c, Hot &h, const Op &op) {
    // Going through setSp also keeps lowestSp_, the deepest stack pointer seen, up to date.
    setSp(c, c.r_[13] + op.imm);
    next(h, op, timing::kAlu);
}

inline void Isa::subSp(Core &c, Hot &h, const Op &op) {
    setSp(c, c.r_[13] - op.imm);
    next(h, op, timing::kAlu);
}

inline void Isa::sxth(Core &c, Hot &h, const Op &op) {
    // The narrowing cast drops the upper half and the widening one copies bit 15 upwards:
    // 0x00018000 becomes 0xFFFF8000.
    c.r_[op.d] = uint32_t(int32_t(int16_t(c.r_[op.m])));
    next(h, op, timing::kAlu);
}

inline void Isa::sxtb(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = uint32_t(int32_t(int8_t(c.r_[op.m])));
    next(h, op, timing::kAlu);
}

inline void Isa::uxth(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = c.r_[op.m] & 0xFFFF;
    next(h, op, timing::kAlu);
}

inline void Isa::uxtb(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = c.r_[op.m] & 0xFF;
    next(h, op, timing::kAlu);
}

inline void Isa::rev(Core &c, Hot &h, const Op &op) {
    c.r_[op.d] = __builtin_bswap32(c.r_[op.m]);
    next(h, op, timing::kAlu);
}

inline void Isa::rev16(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.m];
    // Swaps the bytes within each halfword: 0x11223344 becomes 0x22114433.
    c.r_[op.d] = ((x & 0x00FF00FF) << 8) | ((x >> 8) & 0x00FF00FF);
    next(h, op, timing::kAlu);
}

inline void Isa::revsh(Core &c, Hot &h, const Op &op) {
    uint32_t x = c.r_[op.m];
    // Swaps the low two bytes, then sign-extends from the new bit 15: 0x0080 becomes 0xFFFF8000.
    c.r_[op.d] = uint32_t(int32_t(int16_t(((x & 0xFF) << 8) | ((x >> 8) & 0xFF))));
    next(h, op, timing::kAlu);
}

} // namespace armv6m
