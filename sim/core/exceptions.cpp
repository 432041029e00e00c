#include "exceptions.h"

#include "isa-control.h"
#include "timing.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace armv6m {

namespace {

constexpr uint32_t kFrameAlign = 1u << 9; // stacked xPSR: a padding word lies above the frame
constexpr uint32_t kThumb = 1u << 24;

unsigned lowestBit(uint64_t bits) {
    return unsigned(__builtin_ctzll(bits));
}

} // namespace

int Exceptions::priority(const Core &c, unsigned exception) {
    switch (exception) {
    case kReset:
        return -3;
    case kNmi:
        return -2;
    case kHardFault:
        return -1;
    default:
        return c.priority_[exception] & 0xC0; // two bits implemented
    }
}

int Exceptions::executionPriority(const Core &c, bool withPrimask) {
    int running = kThreadPriority;
    for (uint64_t a = c.active_; a != 0; a &= a - 1) {
        int p = priority(c, lowestBit(a));
        if (p < running) {
            running = p;
        }
    }
    if (withPrimask && c.primask_ && running > 0) {
        running = 0;
    }
    return running;
}

uint64_t Exceptions::pending(const Core &c) {
    return c.pendingCore_ | uint64_t(pendingIrqs(c) & c.iser_) << kIrq0;
}

unsigned Exceptions::highestPending(const Core &c, int &best) {
    unsigned winner = 0;
    best = kThreadPriority;
    for (uint64_t p = pending(c); p != 0; p &= p - 1) {
        unsigned e = lowestBit(p);
        int prio = priority(c, e);
        if (prio < best) { // ties go to the lower number, met first
            best = prio;
            winner = e;
        }
    }
    return winner;
}

uint64_t Exceptions::entryCycles(const Core &c) {
    int prio;
    unsigned e = highestPending(c, prio);
    if (e == 0 || prio >= executionPriority(c)) {
        return 0;
    }
    uint32_t vector = 0, vectorAddress = c.vtor_ + 4 * e;
    const_cast<Core &>(c).debugRead(vectorAddress, 4, vector);
    return timing::kExceptionEntry + c.waitsAt(vectorAddress) + c.waitsAt(vector & ~1u);
}

bool Exceptions::takePending(Core &c) {
    int prio;
    unsigned e = highestPending(c, prio);
    if (e == 0 || prio >= executionPriority(c)) {
        return false;
    }
    enter(c, e, c.r_[15], timing::kExceptionEntry);
    return true;
}

void Exceptions::raise(Core &c, unsigned exception, uint32_t returnAddress) {
    if (priority(c, exception) < executionPriority(c)) {
        enter(c, exception, returnAddress, timing::kExceptionEntry);
        return;
    }
    fault(c, returnAddress);
}

void Exceptions::fault(Core &c, uint32_t returnAddress) {
    if (executionPriority(c, false) < 0) { // in NMI or HardFault
        lockup(c);
        return;
    }
    enter(c, kHardFault, returnAddress, timing::kExceptionEntry);
}

// Lockup ends only with reset().
void Exceptions::lockup(Core &c) {
    c.lockup_ = true;
    c.r_[15] = 0xFFFFFFFE;
    c.attention();
}

void Exceptions::switchContext(Core &c, unsigned ipsr, bool spsel) {
    bool before = usingPsp(c);
    c.ipsr_ = ipsr;
    c.control_ = (c.control_ & ~2u) | (spsel ? 2u : 0u);
    if (usingPsp(c) != before) {
        std::swap(c.r_[13], c.otherSp_);
    }
}

bool Exceptions::pushFrame(Core &c, uint32_t returnAddress) {
    uint32_t sp = c.r_[13];
    uint32_t xpsr = c.xpsr() | (sp & 4 ? kFrameAlign : 0);
    uint32_t frame = (sp - 32) & ~7u;
    const uint32_t words[8] = {c.r_[0],  c.r_[1],  c.r_[2],       c.r_[3],
                               c.r_[12], c.r_[14], returnAddress, xpsr};
    bool ok = true;
    if (uint8_t *p = Isa::inWindow<4>(c.sram_, frame, 8)) { // a frame in SRAM cannot fault
        c.watch_.quiet = false;
        std::memcpy(p, words, sizeof words);
    } else {
        c.quietFaults_ = true;
        for (unsigned i = 0; i < 8 && ok; ++i) {
            ok = Isa::store<4>(c, frame + 4 * i, words[i]) != 0;
        }
        c.quietFaults_ = false;
    }
    if (ok) {
        Isa::setSp(c, frame);
    }
    return ok;
}

// A fault while stacking takes HardFault instead (stacking again); one while reading the vector
// takes HardFault on the frame already stacked. A fault in either for NMI or HardFault, or while
// the running priority is already negative, locks the core up.
void Exceptions::enter(Core &c, unsigned exception, uint32_t returnAddress, uint64_t cost) {
    if (c.ipsr_ == 0) {
        c.handlerSince_ = c.cycles_;
    }
    c.cycles_ += cost;
    c.sleeping_ = false;
    c.watch_.disarm();
    uint32_t excReturn = c.ipsr_ != 0 ? 0xFFFFFFF1 : usingPsp(c) ? 0xFFFFFFFD : 0xFFFFFFF9;
    while (!pushFrame(c, returnAddress)) {
        if (exception <= kHardFault || executionPriority(c, false) < 0) {
            lockup(c);
            return;
        }
        exception = kHardFault;
    }
    c.r_[14] = excReturn;
    activate(c, exception);
}

// A device interrupt's handler starts no earlier than IRQLATENCY cycles after its line
// requested it.
void Exceptions::activate(Core &c, unsigned exception) {
    for (;;) {
        c.active_ |= 1ull << exception;
        if (exception >= kIrq0) {
            c.ispr_ &= ~(1u << (exception - kIrq0));
        } else {
            c.pendingCore_ &= ~(1ull << exception);
        }
        switchContext(c, exception, false);
        uint32_t vector = 0, vectorAddress = c.vtor_ + 4 * exception;
        c.quietFaults_ = true;
        bool ok = Isa::load<4>(c, vectorAddress, vector) != 0;
        c.quietFaults_ = false;
        if (ok) {
            Isa::blxWritePc(c, c.r_[15],
                            vector); // a vector with bit 0 clear faults at its first instruction
            c.cycles_ += c.waitsAt(vectorAddress) + c.waitsAt(c.r_[15]);
            if (exception >= kIrq0) {
                c.cycles_ = std::max(c.cycles_, c.requested_[exception - kIrq0] + c.irqLatency_);
            }
            c.attention();
            if (exception == kHardFault && c.stopOnFault_) {
                c.pendingStop_ = StopReason::Fault;
            }
            return;
        }
        c.active_ &= ~(1ull << exception);
        if (exception <= kHardFault || executionPriority(c, false) < 0) {
            lockup(c);
            return;
        }
        exception = kHardFault;
    }
}

// EXC_RETURN values other than 0xFFFFFFF1, 0xFFFFFFF9 and 0xFFFFFFFD, a frame whose IPSR does
// not fit the mode returned to, and a fault while unstacking are unpredictable; each takes
// HardFault here, with the returning instruction as the return address.
void Exceptions::exceptionReturn(Core &c, uint32_t excReturn) {
    unsigned kind = excReturn & 0xF;
    uint32_t returningFrom = c.r_[15];
    if ((excReturn >> 4) != 0x0FFFFFFF || (kind != 0x1 && kind != 0x9 && kind != 0xD)) {
        fault(c, returningFrom);
        return;
    }
    c.active_ &= ~(1ull << c.ipsr_);
    c.watch_.disarm();
    c.event_ = true;

    int prio;
    unsigned next = highestPending(c, prio);
    if (next != 0 && prio < executionPriority(c)) { // tail-chain: the frame stays as it is
        c.cycles_ += timing::kTailChain;
        c.r_[14] = excReturn;
        activate(c, next);
        return;
    }

    bool toPsp = kind == 0xD;
    uint32_t &frameSp = toPsp ? c.otherSp_ : c.r_[13];
    uint32_t words[8];
    bool ok = true;
    uint8_t *p;
    if (Isa::loadWindow<4>(c, frameSp, 8, p)) {
        std::memcpy(words, p, sizeof words);
    } else {
        c.quietFaults_ = true;
        for (unsigned i = 0; i < 8 && ok; ++i) {
            ok = Isa::load<4>(c, frameSp + 4 * i, words[i]) != 0;
        }
        c.quietFaults_ = false;
    }
    uint32_t xpsr = words[7];
    unsigned ipsr = xpsr & 0x3F;
    bool toHandler = kind == 0x1;
    if (!ok || toHandler != (ipsr != 0)) {
        fault(c, returningFrom);
        return;
    }
    c.cycles_ += timing::kExceptionReturn + c.waitsAt(words[6] & ~1u);
    frameSp += 32 + (xpsr & kFrameAlign ? 4 : 0);
    c.r_[0] = words[0];
    c.r_[1] = words[1];
    c.r_[2] = words[2];
    c.r_[3] = words[3];
    c.r_[12] = words[4];
    c.r_[14] = words[5];
    c.r_[15] = words[6] & ~1u;
    c.setApsr(xpsr);
    c.thumb_ = xpsr & kThumb;
    switchContext(c, ipsr, toPsp);
    c.watch_.returnedTo(c.r_[15], c.cycles_);
    if (!toHandler) {
        c.handlerCycles_ += c.cycles_ - c.handlerSince_;
        if (c.scr_ & kSleepOnExit) {
            c.enterSleep(false);
        }
    }
    // Whatever now preempts was tail-chained above: the run goes on unless the core sleeps, the
    // next instruction faults or lies outside the code region.
    if (c.sleeping_ || !c.thumb_) {
        c.attention();
    }
    Isa::leaveCheck(c, c.r_[15]);
    c.nvicOrSleep(c.cycles_);
}

} // namespace armv6m
