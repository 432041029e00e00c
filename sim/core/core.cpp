#include "core.h"

#include "decoder.h"
#include "exceptions.h"
#include "isa-control.h"
#include "scs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace armv6m {

Core::Core(Bus &bus) : bus_(bus) {}

Core::~Core() = default;

void Core::reset() {
    std::span<const DirectRegion> regions = bus_.directRegions();
    if (regions.size() > regions_.size()) {
        throw std::invalid_argument("armv6m::Core: too many direct regions");
    }
    dropBlocks();
    regionCount_ = unsigned(regions.size());
    code_ = nullptr;
    codeBytes_ = nullptr;
    codeBase_ = codeSize_ = 0;
    for (unsigned i = 0; i < regionCount_; ++i) {
        const DirectRegion &r = regions_[i] = regions[i];
        if (!r.writable && code_ == nullptr) { // the first read-only region holds the code
            decoded_.assign(r.size / 2, Op{0, Kind::undecoded, 0, 0, 0});
            decoded_.push_back(Op{0, Kind::uncached, 0, 0, 0});
            code_ = decoded_.data();
            codeBytes_ = r.data;
            codeBase_ = r.base;
            codeSize_ = r.size & ~1u;
        }
    }

    if (counts_ != nullptr) {
        counts_->cover(codeBase_, codeSize_);
    }
    copyRegions();
    armBreakpoints();
    pendingStop_ = StopReason::Limit;
    abandoned_ = false;

    std::memset(r_, 0, sizeof r_);
    r_[14] = 0xFFFFFFFF;
    setApsr(0);
    otherSp_ = 0;
    ipsr_ = 0;
    control_ = 0;
    primask_ = false;
    lockup_ = sleeping_ = sleepIsWfe_ = event_ = clockStopped_ = false;
    resumeAt_ = kAwake;
    active_ = pendingCore_ = 0;
    iser_ = ispr_ = 0;
    priority_.fill(0);
    vtor_ = 0;
    scr_ = 0;
    sysTick_ = SysTick{};
    watch_.disarm();
    selfBranch_ = false;
    handlerCycles_ = 0;
    nvicOrSleep(cycles_);

    uint32_t sp = 0, pc = 0;
    quietFaults_ = true;
    bool ok = Isa::load<4>(*this, 0, sp) != 0 && Isa::load<4>(*this, 4, pc) != 0;
    quietFaults_ = false;
    if (!ok) {
        lockup_ = true;
        r_[15] = 0xFFFFFFFE;
        return;
    }
    r_[13] = sp & ~3u;
    lowestSp_ = r_[13];
    thumb_ = true;
    Isa::blxWritePc(*this, r_[15], pc);
    attention();
}

// Can only bring the end forward. horizon_ is lowered as well because backwardBranch() skips up to
// it, and could otherwise jump past the new limit before run() works it out again.
void Core::limitRun(uint64_t cycle) {
    limit_ = std::min(limit_, cycle);
    horizon_ = std::min(horizon_, cycle);
    attention();
}

void Core::setIrqLine(unsigned irq, bool asserted, uint64_t cycle) {
    uint32_t bit = 1u << irq;
    bool was = lines_ & bit;
    if (asserted == was) {
        return;
    }
    if (asserted) {
        if (!(Exceptions::pendingIrqs(*this) & bit)) {
            requested_[irq] = cycle;
            if (scr_ & Exceptions::kSevOnPend) {
                event_ = true;
            }
        }
        ispr_ |= bit; // the rising edge latches
        lines_ |= bit;
        attention();
    } else { // nothing more is pending than before: the run goes on
        ispr_ |= Exceptions::pendingIrqs(*this) & bit; // a high level seen while not active
        lines_ &= ~bit;
    }
    nvicOrSleep(cycles_);
}

void Core::receiveEvent() {
    event_ = true;
    attention();
}

void Core::setClockRunning(bool on) {
    // clockStopped_ is the inverse of `on`, so unequal values mean the clock is already in the
    // wanted state.
    if (on != clockStopped_) {
        return;
    }
    clockStopped_ = !on;
    if (clockStopped_) {
        stoppedAt_ = cycles_;
    } else if (sysTick_.wrap != Scs::kNoEvent) {
        // Moves the wrap by the time the clock stood: stopped at 1000 with the wrap due at 1500
        // and started at 4000, it is due at 4500, still 500 cycles away. kNoEvent is a marker, not
        // a time, and must not be shifted.
        sysTick_.wrap += cycles_ - stoppedAt_;
    }
    attention();
}

void Core::enterSleep(bool wfe) {
    sleeping_ = true;
    slept_ = false;
    sleepIsWfe_ = wfe;
    asleepSince_ = cycles_;
    if (stopOnSleep_ && pendingStop_ == StopReason::Limit) {
        pendingStop_ = StopReason::Asleep;
    }
    bus_.sleepChanged(true, scr_ & Exceptions::kSleepDeep);
}

void Core::setFastForward(bool on) {
    retireBlocks();
    fastForward_ = on;
    watchLoops_ = fastForward_ || stopOnSelfBranch_;
    watch_.disarm();
}

void Core::setZeroWait(bool on) {
    zeroWait_ = on;
    memoryTimingChanged();
}

void Core::copyRegions() {
    std::span<const DirectRegion> regions = bus_.directRegions();
    for (unsigned i = 0; i < regionCount_; ++i) {
        regions_[i] = regions[i];
        regions_[i].waits = zeroWait_ ? 0 : regions[i].waits;
    }
    openWindows();
}

void Core::openWindows() {
    regionsEnd_ = 0;
    for (unsigned i = 0; i < regionCount_; ++i) {
        regionsEnd_ = std::max(regionsEnd_, uint64_t(regions_[i].base) + regions_[i].size);
    }
    flash_ = sram_ = Window{};
    if (!watchpoints_.empty()) {
        return;
    }
    for (unsigned i = regionCount_; i-- > 0;) {
        const DirectRegion &r = regions_[i];
        if (r.base % 4 == 0 && r.size % 4 == 0) {
            (r.writable ? sram_ : flash_) = Window{r.base, r.size, r.data, r.waits};
        }
    }
    // Read-only regions next to it over memory that follows on, with its wait states (a remapped
    // area that shows flash again), widen the loads' window.
    for (bool grown = flash_.size != 0; grown;) {
        grown = false;
        for (unsigned i = 0; i < regionCount_; ++i) {
            const DirectRegion &r = regions_[i];
            if (r.writable || r.size == 0 || r.size % 4 != 0 || r.waits != flash_.waits) {
                continue;
            }
            if (r.base + r.size == flash_.base && r.data + r.size == flash_.data) {
                flash_ = Window{r.base, flash_.size + r.size, r.data, flash_.waits};
                grown = true;
            } else if (flash_.base + flash_.size == r.base && flash_.data + flash_.size == r.data) {
                flash_.size += r.size;
                grown = true;
            }
        }
    }
}

// Cached instructions keep their entries (one may be executing): only their costs change.
void Core::memoryTimingChanged() {
    retireBlocks();
    copyRegions();
    for (size_t i = 0; i < codeSize_ / 2; ++i) {
        if (code_[i].kind < Kind::undecoded) {
            Isa::costFetches(*this, code_[i], codeBase_ + uint32_t(2 * i));
        }
    }
    for (auto &[address, saved] : codeBreakpoints_) {
        if (saved.kind < Kind::undecoded) {
            Isa::costFetches(*this, saved, address);
        }
    }
    for (Block &b : blocks_) { // the interpreter may be running one's original
        Isa::costFetches(*this, b.original, b.address);
    }
}

unsigned Core::waitsAt(uint32_t address) const {
    if (address - flash_.base < flash_.size) { // the code, most often
        return flash_.waits;
    }
    if (address >= regionsEnd_) {
        return 0;
    }
    for (unsigned i = 0; i < regionCount_; ++i) {
        if (address - regions_[i].base < regions_[i].size) {
            return regions_[i].waits;
        }
    }
    return 0;
}

void Core::setStopOnSelfBranch(bool on) {
    retireBlocks();
    stopOnSelfBranch_ = on;
    watchLoops_ = fastForward_ || stopOnSelfBranch_;
}

// WFI wakes for an exception that would preempt with PRIMASK clear, WFE for the event
// register or an exception that is taken.
bool Core::wakes() {
    int prio;
    unsigned e = Exceptions::highestPending(*this, prio);
    if (sleepIsWfe_ && event_) {
        // Waking on the event uses it up, so this call changes state; sleepsUntilIrq() makes the
        // same test without clearing it.
        event_ = false;
        return true;
    }
    // Lower numbers are more urgent, so a pending exception of equal priority does not wake the
    // core.
    return e != 0 && prio < Exceptions::executionPriority(*this, sleepIsWfe_);
}

// The core resumes the chip's wake-up time after the event that woke it, with the first
// instruction of the handler it takes (the entry comes at the end of the wake-up time) or of
// the one after WFI or WFE. A wake-up already there as it went to sleep takes no time.
void Core::resumed() {
    cycles_ = std::max(cycles_, resumeAt_);
    resumeAt_ = kAwake;
    bus_.sleepChanged(false, false);
    nvicOrSleep(cycles_);
}

bool Core::sleepsUntilIrq() const {
    if (sleeping_ && clockStopped_) {
        return true;
    }
    if (!sleeping_ || (sleepIsWfe_ && event_) || Scs::nextSysTickEvent(*this) != Scs::kNoEvent) {
        return false;
    }
    int prio;
    unsigned e = Exceptions::highestPending(*this, prio);
    return e == 0 || prio >= Exceptions::executionPriority(*this, sleepIsWfe_);
}

Stop Core::run(uint64_t untilCycle) {
    limit_ = untilCycle;
    watch_.disarm(); // reads stable in an earlier run may have changed since
    for (;;) {
        if (pendingStop_ != StopReason::Limit) {
            StopReason reason = pendingStop_;
            pendingStop_ = StopReason::Limit;
            if (abandoned_) { // it runs whole, and is counted, when resumed
                --instructions_;
                abandoned_ = false;
            }
            return {reason, r_[15], ipsr_ != 0, ipsr_};
        }
        if (lockup_) {
            return {StopReason::Lockup, r_[15], ipsr_ != 0, ipsr_};
        }
        if (!clockStopped_) {
            Scs::updateSysTick(*this);
        }
        if (cycles_ >= limit_) {
            return {StopReason::Limit, r_[15], ipsr_ != 0, ipsr_};
        }
        horizon_ = clockStopped_ ? limit_ : std::min(limit_, Scs::nextSysTickEvent(*this));
        if (sleeping_) {
            if (clockStopped_ || !wakes()) { // only an event at the horizon can change that
                cycles_ = horizon_;
                slept_ = true;
                continue;
            }
            sleeping_ = false;
            resumeAt_ = cycles_ + (slept_ ? bus_.wakeupCycles() : 0);
        }
        if (resumeAt_ != kAwake) { // waking: the entry, if any, ends with the wake-up time
            uint64_t start = resumeAt_ - std::min(resumeAt_, Exceptions::entryCycles(*this));
            if (cycles_ < start) {
                cycles_ = std::min(start, horizon_);
                continue;
            }
        }
        uint64_t before = cycles_;
        bool taken = Exceptions::takePending(*this);
        if (resumeAt_ != kAwake) {
            resumed();
        }
        if (taken) {
            nvicOrSleep(before);
            if (observer_ != nullptr) {
                observer_->entered(*this, before);
            }
            continue;
        }
        if (!thumb_) { // EPSR.T clear: the instruction at PC faults
            thumb_ = true;
            Exceptions::fault(*this, r_[15]);
            if (observer_ != nullptr) {
                observer_->entered(*this, before);
            }
            continue;
        }
        stop_ = fastForward_ ? std::min(horizon_, cycles_ + kWatchPeriod) : horizon_;
        if (looking_) [[unlikely]] {
            executeLooking();
        } else {
            execute<false, false>();
        }
        if (retired_) {
            dropBlocks();
        }
        nvicOrSleep(cycles_);
        if (selfBranch_) {
            selfBranch_ = false;
            return {StopReason::SelfBranch, r_[15], ipsr_ != 0, ipsr_};
        }
    }
}

void Core::LoopWatch::backOff(Branch &b, uint64_t now, const Slot &w) {
    constexpr unsigned kMaxBackoff = 1024;
    uint64_t iteration = (now - w.cycles) / w.iterations;
    b.backoff = std::clamp(2 * b.backoff, 1u, kMaxBackoff);
    b.until = now + b.backoff * iteration;
}

void Core::LoopWatch::returnedTo(uint32_t pc, uint64_t now) {
    Branch &b = branches[loopWatchBranch(skipped.branch)];
    if (b.branch == skipped.branch && pc != skipped.head &&
        pc - skipped.head <= skipped.branch - skipped.head) {
        b.until = std::max(b.until, now + skipped.iteration);
    }
}

// Called for a taken B or B<cond> to `to` <= `from`. When the loop from `to` to this branch
// has run one iteration without side effects and the registers and flags are back where they
// were at its head, every further iteration until the horizon repeats it exactly: those are
// skipped whole, and stepping resumes for the last part. A loop found not to wait is watched
// ever less often, at most every kMaxBackoff iterations, so that busy code pays little for it;
// its state then is the one the next look compares with (whatever ran between, without a side
// effect, from one state back to the same repeats exactly as well).
// Loops are watched in slots of their own, so that an inner loop leaves the watch of the loop
// around it armed; one that takes the slot of another armed one makes that one back off.
void Core::backwardBranch(uint32_t from, uint32_t to) {
    if (from == to && stopOnSelfBranch_ && (ipsr_ != 0 || from != threadLoop_)) {
        r_[15] = from;
        selfBranch_ = true;
        attention();
        return;
    }
    if (!fastForward_) {
        return;
    }
    LoopWatch::Branch &b = watch_.branches[loopWatchBranch(from)];
    // Not yet watched again; translated code gives this answer itself. A branch in the entry
    // of another, 4 KB away, waits for that one's time too.
    if (cycles_ < b.until) {
        return;
    }
    if (b.branch != from) {
        b.branch = from;
        b.backoff = 0;
    }
    unsigned slot = from >> 1 & (kLoopWatchSlots - 1);
    uint64_t bit = 1ull << slot;
    LoopWatch::Slot &w = watch_.slots[slot];
    if ((watch_.armed & bit) != 0 && w.branch != from) {
        // The loop watched in the slot gives way; its iteration has lasted this long so far.
        LoopWatch::Branch &other = watch_.branches[loopWatchBranch(w.branch)];
        if (other.branch == w.branch) {
            LoopWatch::backOff(other, cycles_, w);
        }
    }
    uint32_t nzcv = apsr();
    unsigned iterations = 1;
    if ((watch_.armed & bit) != 0 && w.branch == from && w.head == to) {
        if (!watch_.quiet || (watch_.clean & bit) == 0 || std::memcmp(w.regs, r_, sizeof r_) != 0 ||
            w.nzcv != nzcv) {
            LoopWatch::backOff(b, cycles_, w);
            iterations = b.backoff;
        } else {
            uint64_t cycles = cycles_ - w.cycles;
            uint64_t instructions = instructions_ - w.instructions;
            if (cycles != 0 && cycles_ < horizon_) {
                uint64_t k = (horizon_ - cycles_) / cycles;
                cycles_ += k * cycles;
                instructions_ += k * instructions;
            }
            b.backoff = 0;
            watch_.skipped = LoopWatch::Skipped{from, to, cycles / w.iterations};
            // What is left before the horizon is less than an iteration, and the next run
            // watches afresh: the watch has nothing more to do with this loop until then.
            b.until = horizon_;
        }
    }
    if (!watch_.quiet) { // the loops armed before have seen the side effect
        watch_.clean = 0;
    }
    watch_.clean |= bit;
    watch_.quiet = true;
    watch_.armed |= bit;
    w.branch = from;
    w.head = to;
    w.cycles = cycles_;
    w.instructions = instructions_;
    std::memcpy(w.regs, r_, sizeof r_);
    w.nzcv = nzcv;
    w.iterations = iterations;
}

uint64_t Core::handlerCycles() const {
    // handlerCycles_ lacks the stretch still under way, so that is added while in Handler mode.
    return handlerCycles_ + (ipsr_ != 0 ? cycles_ - handlerSince_ : 0);
}

void Core::setReg(unsigned n, uint32_t value) {
    if (n == 13) {
        Isa::setSp(*this, value);
    } else if (n == 15) {
        r_[15] = value & ~1u;
        thumb_ = true;
    } else {
        r_[n] = value;
    }
    watch_.disarm();
}

uint32_t Core::msp() const {
    return Exceptions::usingPsp(*this) ? otherSp_ : r_[13];
}
uint32_t Core::psp() const {
    return Exceptions::usingPsp(*this) ? r_[13] : otherSp_;
}

void Core::setApsr(uint32_t nzcv) {
    n_ = nzcv & 1u << 31;
    // Inverted to suit z_: 0x60000000 (Z and C) stores z_ = 0 and c_ = 1, which apsr() turns back
    // into 0x60000000.
    z_ = ~nzcv >> 30 & 1;
    c_ = nzcv >> 29 & 1;
    v_ = (nzcv >> 28 & 1) << 31;
}

void Core::onNvicOrSleep(std::function<void(uint64_t cycle, uint32_t pending, bool asleep)> f) {
    nvicOrSleep_ = std::move(f);
    // Takes the present state as already reported, so the first call comes with the next change.
    nvicAndSleep_ = nvicAndSleep();
}

// Asleep until the wake-up time is over.
uint64_t Core::nvicAndSleep() const {
    return uint64_t(sleeping_ || resumeAt_ != kAwake) << 32 | Exceptions::pendingIrqs(*this);
}

void Core::reportNvicOrSleep(uint64_t cycle) {
    uint64_t now = nvicAndSleep();
    // Pending bits and sleep share one word, so one comparison finds a change in either, and calls
    // without a change go no further.
    if (now != nvicAndSleep_) {
        nvicAndSleep_ = now;
        nvicOrSleep_(cycle, uint32_t(now), now >> 32 != 0);
    }
}

uint32_t Core::pendingIrqs() const {
    return Exceptions::pendingIrqs(*this);
}

bool Core::exceptionPending(unsigned exception) const {
    if (exception >= kIrq0) {
        // Exception 18, for example, is IRQ 2 and reads bit 2; below 16 the exception number
        // itself is the bit.
        return Exceptions::pendingIrqs(*this) >> (exception - kIrq0) & 1;
    }
    return pendingCore_ >> exception & 1;
}

Translator::Layout Translator::layout(const Core &c) {
    auto at = [&c](const void *field) {
        return static_cast<const char *>(field) - reinterpret_cast<const char *>(&c);
    };
    return Layout{at(c.r_),
                  at(&c.n_),
                  at(&c.z_),
                  at(&c.c_),
                  at(&c.v_),
                  at(&c.cycles_),
                  at(&c.instructions_),
                  at(&c.stop_),
                  at(&c.lowestSp_),
                  at(&c.ipsr_),
                  at(&c.watch_.quiet),
                  at(&c.watch_.branches[0].until),
                  at(&c.watch_.branches[1]) - at(&c.watch_.branches[0])};
}

uint32_t Translator::codeBase(const Core &c) {
    return c.codeBase_;
}

uint32_t Translator::codeSize(const Core &c) {
    return c.codeSize_;
}

Op Translator::decodeAt(const Core &c, uint32_t address) {
    // Decodes into a local entry, so the cache keeps whatever marker or instruction it holds
    // there.
    Op op{0, Kind::undecoded, 0, 0, 0};
    Isa::decodeEntry(c, (address - c.codeBase_) / 2, op);
    return op;
}

std::span<const DirectRegion> Translator::regions(const Core &c) {
    return {c.regions_.data(), c.regionCount_};
}

std::vector<DirectRegion> Translator::inlineRegions(const Core &c) {
    std::vector<DirectRegion> inlined;
    // Empty while watchpoints are set, as openWindows() then leaves both windows closed, so
    // accesses are not inlined past the watch.
    for (const Core::Window *w : {&c.flash_, &c.sram_}) {
        if (w->size != 0) {
            inlined.push_back(DirectRegion{w->base, w->size, w->data, w == &c.sram_, w->waits});
        }
    }
    return inlined;
}

bool Translator::fastForwards(const Core &c) {
    return c.fastForward_;
}

bool Translator::stopsOnSelfBranch(const Core &c) {
    return c.stopOnSelfBranch_;
}

void Translator::backwardBranch(Core &c, uint32_t from, uint32_t to) {
    c.backwardBranch(from, to);
}

Counts *Translator::counts(const Core &c) {
    return c.counts_;
}

// The entry is the one in the code cache, where a change of the wait states during the access
// updates the instruction's costs as in the interpreter. One not decoded yet is decoded, and may
// become a block head, as when the interpreter first comes there.
void Translator::step(Core &c, uint32_t address) {
    Op *entry = &c.code_[(address - c.codeBase_) / 2];
    if (entry->kind == Kind::undecoded) {
        Isa::decodeInPlace(c, *entry);
        c.translate(*entry);
    }
    // The kind is read again because translate() may just have made this entry a block head; imm
    // then selects the block that keeps the real instruction.
    const Op *op = entry->kind == Kind::translated ? &c.blocks_[entry->imm].original : entry;
    Isa::execute(c, *op);
    ++c.instructions_;
}

// WFI wakes for an interrupt above the running priority, PRIMASK aside; WFE for one that would
// be taken, for an event, and with SEVONPEND for any interrupt that becomes pending. NMI wakes
// either unless it is the one running.
Core::Wakers Core::wakers() const {
    Wakers w;
    int running = Exceptions::executionPriority(*this, sleepIsWfe_);
    for (unsigned irq = 0; irq < 32; ++irq) {
        if ((iser_ >> irq & 1) && Exceptions::priority(*this, kIrq0 + irq) < running) {
            w.irqs |= 1u << irq;
        }
    }
    if (sleepIsWfe_ && (scr_ & Exceptions::kSevOnPend)) {
        w.irqs |= ~Exceptions::pendingIrqs(*this);
    }
    w.nmi = Exceptions::priority(*this, kNmi) < running;
    w.event = sleepIsWfe_;
    return w;
}

} // namespace armv6m
