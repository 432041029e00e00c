// Exception-generating instructions, hints, barriers and special registers.
#include "decoder.h"
#include "exceptions.h"
#include "isa.h"

namespace armv6m {

void Isa::svc(Core &c, const Op &) {
    // The return address is the instruction after the 2-byte SVC, so the handler does not come
    // back to the SVC itself. If SVCall's priority does not beat the running one, raise() turns it
    // into a fault.
    Exceptions::raise(c, kSvCall, c.r_[15] + 2);
}

// Without a debugger that takes it, a breakpoint faults.
void Isa::bkpt(Core &c, const Op &op) {
    if (c.bkpt_ && c.bkpt_(uint8_t(op.imm))) {
        next(c, op, timing::kHint);
        return;
    }
    // PC has not moved, so the stacked return address is the BKPT itself.
    fault(c);
}

void Isa::undefined(Core &c, const Op &) {
    fault(c);
}

// The 0 returned is what load and store callers read as a failed access, where success gives a
// nonzero cycle count. With quietFaults_ set no exception is entered here, and the caller acts on
// the 0.
unsigned Isa::fault(Core &c) {
    if (!c.quietFaults_) { // exception entry and return handle their own faults
        Exceptions::fault(c, c.r_[15]);
    }
    return 0;
}

void Isa::cps(Core &c, const Op &op) {
    c.primask_ = op.imm != 0;
    // Clearing PRIMASK can let a pending exception preempt.
    c.attention();
    next(c, op, timing::kHint);
}

void Isa::sev(Core &c, const Op &op) {
    c.event_ = true;
    next(c, op, timing::kHint);
}

void Isa::wfe(Core &c, const Op &op) {
    c.watch_.quiet = false;
    if (c.event_) {
        // A latched event is used up in place of sleeping, so a second WFE in a row can sleep.
        c.event_ = false;
    } else {
        c.enterSleep(true);
        c.attention();
    }
    next(c, op, timing::kSleep);
}

void Isa::wfi(Core &c, const Op &op) {
    c.watch_.quiet = false;
    c.enterSleep(false);
    c.attention();
    // PC moves past the WFI even though the core sleeps, so an exception that wakes it returns to
    // the next instruction.
    next(c, op, timing::kSleep);
}

void Isa::barrier(Core &c, const Op &op) {
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem + op.fallThrough;
}

// Special registers by SYSm: 0..7 the xPSR views, 8 MSP, 9 PSP, 16 PRIMASK, 20 CONTROL. The
// decoder lets no other SYSm through. Thread mode is always privileged (CONTROL.nPRIV reads 0).
void Isa::mrs(Core &c, const Op &op) {
    unsigned sysm = op.imm;
    uint32_t value = 0;
    // Bit 0 selects IPSR and a clear bit 2 selects the APSR flags: 3 reads both, 5 only IPSR, 6
    // reads 0.
    if (sysm < 8) {
        if (sysm & 1) {
            value |= c.ipsr_;
        }
        if ((sysm & 4) == 0) {
            value |= c.apsr();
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
    c.watch_.quiet = false;
    c.r_[op.d] = value;
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem + op.fallThrough;
}

void Isa::msr(Core &c, const Op &op) {
    unsigned sysm = op.imm;
    uint32_t value = c.r_[op.n];
    if (sysm < 4) {
        c.setApsr(value);
    } else if (sysm == 8 || sysm == 9) {
        // r_[13] holds whichever SP is in use and otherSp_ the other. With MSP in use, SYSm 8
        // writes r_[13] and SYSm 9 writes otherSp_.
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
    c.watch_.quiet = false;
    c.r_[15] += 4;
    c.cycles_ += timing::kSystem + op.fallThrough;
}

// The index comes from the pointer difference, so entry must be an element of code_.
void Isa::decodeInPlace(Core &c, Op &entry) {
    decodeEntry(c, size_t(&entry - c.code_), entry);
}

void Isa::decodeEntry(const Core &c, size_t index, Op &entry) {
    const uint8_t *bytes = c.codeBytes_ + 2 * index;
    uint16_t first = uint16_t(bytes[0] | bytes[1] << 8);
    if (!isWide(first)) {
        // In an 8-byte region, index 2 may be wide (4 + 4 <= 8), but index 3 may not.
        entry = decode(first, 0);
    } else if (2 * index + 4 <= c.codeSize_) {
        entry = decode(first, uint16_t(bytes[2] | bytes[3] << 8));
    } else { // the second halfword lies beyond the region: its fetch faults
        entry = Op{0, Kind::undefined, 0, 0, 0};
    }
    costFetches(c, entry, c.codeBase_ + uint32_t(2 * index));
}

// Wait states are worked out once per decode and kept in the op, so handlers only add them. They
// hold for this address alone.
void Isa::costFetches(const Core &c, Op &op, uint32_t address) {
    bool wide = op.kind == Kind::bl || op.kind == Kind::msr || op.kind == Kind::mrs ||
                op.kind == Kind::barrier;
    unsigned bytes = wide ? 4 : 2;
    unsigned waits = c.waitsAt(address);
    op.fallThrough = uint8_t(timing::fallThroughWaits(address, bytes, waits));
    if (op.kind == Kind::b || op.kind == Kind::bCond || op.kind == Kind::bl) {
        // The sum wraps modulo 2^32: at 0x100, an imm of 0xFFFFFFFC gives target 0x100.
        uint32_t target = address + 4 + op.imm;
        op.taken = uint8_t(timing::takenWaits(address, bytes, waits, c.waitsAt(target)));
    }
}

} // namespace armv6m
