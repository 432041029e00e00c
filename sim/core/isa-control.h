#pragma once

// Branches and the ways PC is written.
#include "exceptions.h"
#include "isa.h"

namespace armv6m {

inline void Isa::branchTo(Core &c, uint32_t target, uint64_t cycles) {
    c.r_[15] = target & ~1u;
    c.cycles_ += cycles;
    leaveCheck(c, c.r_[15]);
}

inline void Isa::bxWritePc(Core &c, uint32_t target, uint64_t cycles) {
    c.cycles_ += cycles;
    if (c.ipsr_ != 0 && (target >> 28) == 0xF) {
        Exceptions::exceptionReturn(c, target);
        return;
    }
    blxWritePc(c, target);
}

inline void Isa::blxWritePc(Core &c, uint32_t target) {
    c.r_[15] = target & ~1u;
    leaveCheck(c, c.r_[15]);
    if ((target & 1) == 0) { // EPSR.T clear: the next instruction faults
        c.thumb_ = false;
        c.attention();
    }
}

inline void Isa::takeBranch(Core &c, uint32_t target) {
    uint32_t from = c.r_[15];
    c.r_[15] = target;
    c.cycles_ += timing::kBranch;
    leaveCheck(c, target);
    if (target <= from && c.watchLoops_) {
        c.backwardBranch(from, target);
    }
}

inline void Isa::bCond(Core &c, const Op &op) {
    if (!conditionHolds(c, op.n)) {
        next(c, timing::kBranchNotTaken);
        return;
    }
    takeBranch(c, c.r_[15] + 4 + op.imm);
}

inline void Isa::b(Core &c, const Op &op) {
    takeBranch(c, c.r_[15] + 4 + op.imm);
}

inline void Isa::bl(Core &c, const Op &op) {
    uint32_t pc = c.r_[15];
    c.r_[14] = (pc + 4) | 1;
    c.r_[15] = pc + 4 + op.imm;
    c.cycles_ += timing::kBl;
    leaveCheck(c, c.r_[15]);
}

inline void Isa::bx(Core &c, const Op &op) {
    bxWritePc(c, readReg(c, op.m), timing::kBranch);
}

inline void Isa::blx(Core &c, const Op &op) {
    uint32_t target = c.r_[op.m];
    c.r_[14] = (c.r_[15] + 2) | 1;
    c.cycles_ += timing::kBranch;
    blxWritePc(c, target);
}

inline void Isa::nop(Core &c, const Op &) {
    next(c, timing::kHint);
}

inline bool Isa::conditionHolds(const Core &c, unsigned cond) {
    switch (cond) {
    case 0x0:
        return c.z_;
    case 0x1:
        return !c.z_;
    case 0x2:
        return c.c_;
    case 0x3:
        return !c.c_;
    case 0x4:
        return c.n_;
    case 0x5:
        return !c.n_;
    case 0x6:
        return c.v_;
    case 0x7:
        return !c.v_;
    case 0x8:
        return c.c_ && !c.z_;
    case 0x9:
        return !c.c_ || c.z_;
    case 0xA:
        return c.n_ == c.v_;
    case 0xB:
        return c.n_ != c.v_;
    case 0xC:
        return !c.z_ && c.n_ == c.v_;
    default:
        return c.z_ || c.n_ != c.v_; // 0xD; 0xE and 0xF are other instructions
    }
}

} // namespace armv6m
