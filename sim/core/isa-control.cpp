// Branches, exception-generating instructions, hints, barriers and special registers.
#include "decoder.h"
#include "exceptions.h"
#include "isa.h"

namespace armv6m {

void Isa::branchTo(Core &c, uint32_t target, uint64_t cycles) {
    c.r_[15] = target & ~1u;
    c.cycles_ += cycles;
}

void Isa::bxWritePc(Core &c, uint32_t target, uint64_t cycles) {
    c.cycles_ += cycles;
    if (c.ipsr_ != 0 && (target >> 28) == 0xF) {
        Exceptions::exceptionReturn(c, target);
        return;
    }
    blxWritePc(c, target);
}

void Isa::blxWritePc(Core &c, uint32_t target) {
    c.r_[15] = target & ~1u;
    if ((target & 1) == 0) { // EPSR.T clear: the next instruction faults
        c.thumb_ = false;
        c.attention();
    }
}

void Isa::takeBranch(Core &c, uint32_t target) {
    uint32_t from = c.r_[15];
    c.r_[15] = target;
    c.cycles_ += timing::kBranch;
    if (target <= from && c.watchLoops_) {
        c.backwardBranch(from, target);
    }
}

void Isa::bCond(Core &c, const Op &op) {
    if (!conditionHolds(c, op.n)) {
        next(c, timing::kBranchNotTaken);
        return;
    }
    takeBranch(c, c.r_[15] + 4 + op.imm);
}

void Isa::b(Core &c, const Op &op) {
    takeBranch(c, c.r_[15] + 4 + op.imm);
}

void Isa::bl(Core &c, const Op &op) {
    uint32_t pc = c.r_[15];
    c.r_[14] = (pc + 4) | 1;
    c.r_[15] = pc + 4 + op.imm;
    c.cycles_ += timing::kBl;
}

void Isa::bx(Core &c, const Op &op) {
    bxWritePc(c, readReg(c, op.m), timing::kBranch);
}

void Isa::blx(Core &c, const Op &op) {
    uint32_t target = c.r_[op.m];
    c.r_[14] = (c.r_[15] + 2) | 1;
    c.cycles_ += timing::kBranch;
    blxWritePc(c, target);
}

void Isa::svc(Core &c, const Op &) {
    Exceptions::raise(c, kSvCall, c.r_[15] + 2);
}

// No debugger is attached, so a breakpoint faults.
void Isa::bkpt(Core &c, const Op &) {
    fault(c);
}

void Isa::undefined(Core &c, const Op &) {
    fault(c);
}

unsigned Isa::fault(Core &c) {
    if (!c.quietFaults_) { // exception entry and return handle their own faults
        Exceptions::fault(c, c.r_[15]);
    }
    return 0;
}

void Isa::cps(Core &c, const Op &op) {
    c.primask_ = op.imm != 0;
    c.attention();
    next(c, timing::kHint);
}

void Isa::nop(Core &c, const Op &) {
    next(c, timing::kHint);
}

void Isa::sev(Core &c, const Op &) {
    c.event_ = true;
    next(c, timing::kHint);
}

void Isa::wfe(Core &c, const Op &) {
    c.watch_.clean = false;
    if (c.event_) {
        c.event_ = false;
    } else {
        c.sleeping_ = true;
        c.sleepIsWfe_ = true;
        c.attention();
    }
    next(c, timing::kSleep);
}

void Isa::wfi(Core &c, const Op &) {
    c.watch_.clean = false;
    c.sleeping_ = true;
    c.sleepIsWfe_ = false;
    c.attention();
    next(c, timing::kSleep);
}

void Isa::barrier(Core &c, const Op &) {
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem;
}

// Special registers by SYSm: 0..7 the xPSR views, 8 MSP, 9 PSP, 16 PRIMASK, 20 CONTROL. The
// decoder lets no other SYSm through. Thread mode is always privileged (CONTROL.nPRIV reads 0).
void Isa::mrs(Core &c, const Op &op) {
    unsigned sysm = op.imm;
    uint32_t value = 0;
    if (sysm < 8) {
        if (sysm & 1) {
            value |= c.ipsr_;
        }
        if ((sysm & 4) == 0) {
            value |= uint32_t(c.n_) << 31 | uint32_t(c.z_) << 30 | uint32_t(c.c_) << 29 |
                     uint32_t(c.v_) << 28;
        }
    } else if (sysm == 8) {
        value = c.msp();
    } else if (sysm == 9) {
        value = c.psp();
    } else if (sysm == 16) {
        value = c.primask_;
    } else {
        value = c.control_;
    }
    c.watch_.clean = false;
    c.r_[op.d] = value;
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem;
}

void Isa::msr(Core &c, const Op &op) {
    unsigned sysm = op.imm;
    uint32_t value = c.r_[op.n];
    if (sysm < 4) {
        c.setApsr(value);
    } else if (sysm == 8 || sysm == 9) {
        bool current = (sysm == 9) == Exceptions::usingPsp(c);
        uint32_t &sp = current ? c.r_[13] : c.otherSp_;
        sp = value & ~3u;
        if (sp < c.lowestSp_) {
            c.lowestSp_ = sp;
        }
    } else if (sysm == 16) {
        c.primask_ = value & 1;
        c.attention();
    } else if (sysm == 20 && c.ipsr_ == 0) {
        Exceptions::switchContext(c, 0, value & 2);
    }
    c.watch_.clean = false;
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem;
}

void Isa::decodeAndRun(Core &c, const Op &op) {
    Op &entry = const_cast<Op &>(op);
    size_t index = size_t(&op - c.code_);
    const uint8_t *bytes = c.codeBytes_ + 2 * index;
    uint16_t first = uint16_t(bytes[0] | bytes[1] << 8);
    if (isWide(first)) {
        if (2 * index + 4 > c.codeSize_) { // the second halfword lies beyond the region
            Exceptions::fault(c, c.r_[15]);
            return;
        }
        entry = decode(first, uint16_t(bytes[2] | bytes[3] << 8));
    } else {
        entry = decode(first, 0);
    }
    entry.exec(c, entry);
}

bool Isa::conditionHolds(const Core &c, unsigned cond) {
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
