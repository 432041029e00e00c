/*
 * Writes PC for the branch instructions and for loads or arithmetic that target it. Direct
 * branches know their target at decode time and charge op.taken; computed ones set PC first, then
 * look up its wait states. Apart from exception returns, a new PC goes through leaveCheck, which
 * ends the interpreter's cached run if it lies outside the code region.
 */
#pragma once

// Branches and the ways PC is written.
#include "exceptions.h"
#include "isa.h"

namespace armv6m {

// The refill at a computed target pays that target's wait states.
inline void Isa::branchTo(Core &c, Hot &h, uint32_t target, uint64_t cycles) {
    h.pc = target & ~1u;
    h.cycles += cycles + c.waitsAt(h.pc);
    leaveCheck(c, h.pc);
}

inline void Isa::bxWritePc(Core &c, Hot &h, uint32_t target, uint64_t cycles) {
    h.cycles += cycles;
    // Only Handler mode treats a target such as 0xFFFFFFF9 as an exception return; in Thread mode
    // it is an ordinary address.
    if (c.ipsr_ != 0 && (target >> 28) == 0xF) {
        // exceptionReturn works on the Core's own PC and cycle count, so they go out before it and
        // come back after.
        put(c, h);
        Exceptions::exceptionReturn(c, target);
        take(c, h);
        return;
    }
    blxWritePc(c, h.pc, target);
    h.cycles += c.waitsAt(h.pc);
}

inline void Isa::blxWritePc(Core &c, uint32_t &pc, uint32_t target) {
    pc = target & ~1u;
    leaveCheck(c, pc);
    // 0x1001 and 0x1000 both give PC 0x1000, but the second clears thumb_.
    if ((target & 1) == 0) { // EPSR.T clear: the next instruction faults
        c.thumb_ = false;
        c.attention();
    }
}

inline void Isa::takeBranch(Core &c, Hot &h, const Op &op, uint32_t target) {
    uint32_t from = h.pc;
    h.pc = target;
    h.cycles += timing::kBranch + op.taken;
    leaveCheck(c, target);
    // Equality counts as backward, so a branch to itself is watched too.
    if (target <= from && c.watchLoops_) {
        put(c, h);
        c.backwardBranch(from, target);
        take(c, h);
    }
}

inline void Isa::bCond(Core &c, Hot &h, const Op &op) {
    if (!conditionHolds(c, op.n)) {
        next(h, op, timing::kBranchNotTaken);
        return;
    }
    // Offsets wrap modulo 2^32: -4 brings PC back to this instruction.
    takeBranch(c, h, op, h.pc + 4 + op.imm);
}

inline void Isa::b(Core &c, Hot &h, const Op &op) {
    takeBranch(c, h, op, h.pc + 4 + op.imm);
}

inline void Isa::bl(Core &c, Hot &h, const Op &op) {
    uint32_t pc = h.pc;
    // Bit 0 is set so that a later BX LR stays in Thumb state.
    c.r_[14] = (pc + 4) | 1;
    h.pc = pc + 4 + op.imm;
    h.cycles += timing::kBl + op.taken;
    leaveCheck(c, h.pc);
}

inline void Isa::bx(Core &c, Hot &h, const Op &op) {
    bxWritePc(c, h, readReg(c, h, op.m), timing::kBranch);
}

inline void Isa::blx(Core &c, Hot &h, const Op &op) {
    // Read before LR is written, or BLX LR would jump to its own return address.
    uint32_t target = c.r_[op.m];
    c.r_[14] = (h.pc + 2) | 1;
    h.cycles += timing::kBranch;
    blxWritePc(c, h.pc, target);
    h.cycles += c.waitsAt(h.pc);
}

inline void Isa::nop(Core &, Hot &h, const Op &op) {
    next(h, op, timing::kHint);
}

inline bool Isa::conditionHolds(const Core &core, unsigned cond) {
    // N and V sit in bit 31 of their words, and Z is set when z_ is zero.
    bool n = core.n_ >> 31, z = core.z_ == 0, c = core.c_ != 0, v = core.v_ >> 31;
    switch (cond) {
    case 0x0:
        return z;
    case 0x1:
        return !z;
    case 0x2:
        return c;
    case 0x3:
        return !c;
    case 0x4:
        return n;
    case 0x5:
        return !n;
    case 0x6:
        return v;
    case 0x7:
        return !v;
    case 0x8:
        return c && !z;
    case 0x9:
        return !c || z;
    case 0xA:
        return n == v;
    case 0xB:
        return n != v;
    case 0xC:
        return !z && n == v;
    default:
        return z || n != v; // 0xD; 0xE and 0xF are other instructions
    }
}

} // namespace armv6m
