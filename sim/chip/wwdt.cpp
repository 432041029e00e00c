/*
 * Models a windowed watchdog as register values, one down-counter and two scheduler events.
 * write() changes the registers, and the 0xAA, 0x55 pair leads to feed(), which reloads the
 * counter and calls schedule() to place the warning and time-out events again. The events end in
 * warning(), which raises the interrupt line, and timeOut(), which stops the counter and goes on
 * to error(). The events hold cycle numbers worked out from the counter, its rates and WARNINT, so
 * code that changes one of these while the watchdog runs has to call schedule() afterwards.
 */
#include "wwdt.h"

#include <algorithm>

namespace lpc810sim {

namespace {
constexpr uint32_t kMod = 0x00, kTc = 0x04, kFeed = 0x08, kTv = 0x0C, kWarnInt = 0x14,
                   kWindow = 0x18;
constexpr uint32_t kWdEn = 1u << 0, kWdReset = 1u << 1, kWdTof = 1u << 2, kWdInt = 1u << 3,
                   kWdProtect = 1u << 4, kLock = 1u << 5;
constexpr uint32_t kSetOnce = kWdEn | kWdReset | kWdProtect | kLock;
constexpr uint32_t kCountMask = 0xFFFFFF, kTcMin = 0xFF, kWarnMask = 0x3FF;

constexpr Register kRegisters[] = {
    {kMod, "MOD"},         {kTc, "TC", 0, 0xFF},
    {kFeed, "FEED"},       {kTv, "TV", kReadOnly | kUnstable, 0xFF},
    {kWarnInt, "WARNINT"}, {kWindow, "WINDOW", 0, 0xFFFFFF},
};
} // namespace

// Both events capture `this`, so the object has to stay at one address for as long as they exist.
Wwdt::Wwdt(Scheduler &scheduler, Hooks hooks)
    : Peripheral("WWDT", kRegisters), scheduler_(scheduler), hooks_(std::move(hooks)),
      warning_(scheduler, [this](uint64_t) { warning(); }),
      timeOut_(scheduler, [this](uint64_t) { timeOut(); }) {}

void Wwdt::reset() {
    mod_ &= kWdTof;
    tc_ = kTcMin;
    warnint_ = 0;
    window_ = kCountMask;
    // With running_ false, schedule() below cancels both events, so none placed before the reset
    // fires after it.
    running_ = feedArmed_ = false;
    counter_ = DownCounter{};
    counter_.load(kTcMin, scheduler_.now());
    counter_.stop(scheduler_.now());
    counter_.setRates(oscHz_ / kPrescale, coreHz_, scheduler_.now());
    schedule();
    irq.set(false, double(scheduler_.now()));
    if (hooks_.lockOsc)
        hooks_.lockOsc(false);
}

void Wwdt::setClocks(double oscHz, uint32_t coreHz) {
    oscHz_ = oscHz;
    coreHz_ = coreHz;
    counter_.setRates(oscHz_ / kPrescale, coreHz_, scheduler_.now());
    schedule();
}

uint32_t Wwdt::tv() const {
    return counter_.value(scheduler_.now());
}

// The warning flag rises as soon as the counter is at or below WARNINT, and a clear does not
// hold while it still is.
void Wwdt::schedule() {
    if (running_ && !(mod_ & kWdInt) && tv() <= warnint_)
        warning();
    // warning() above may just have set WDINT, in which case this gives kNever and no second event
    // is placed until the flag is cleared.
    uint64_t warn = running_ && !(mod_ & kWdInt) ? counter_.cycleAt(warnint_) : kNever;
    if (warn == kNever)
        warning_.cancel();
    else
        warning_.schedule(warn);
    uint64_t out = running_ ? counter_.cycleAt(0) : kNever;
    if (out == kNever)
        timeOut_.cancel();
    else
        timeOut_.schedule(out);
}

void Wwdt::warning() {
    mod_ |= kWdInt;
    irq.set(true, double(scheduler_.now()));
}

// Without WDRESET the counter stays at 0 until the next feed.
void Wwdt::timeOut() {
    running_ = false;
    counter_.stop(scheduler_.now());
    error();
}

void Wwdt::error() {
    mod_ |= kWdTof;
    // WDTOF is set before the hook runs, so a reset() that follows from it finds the flag in mod_
    // and keeps it.
    if ((mod_ & kWdReset) && hooks_.reset)
        hooks_.reset();
}

void Wwdt::feed() {
    // With WINDOW at 400, a feed at count 401 is an error and leaves the counter running on, while
    // one at 400 reloads it.
    if ((mod_ & kWdEn) && running_ && tv() > window_) {
        error();
        return;
    }
    counter_.load(tc_, scheduler_.now());
    running_ = running_ || (mod_ & kWdEn);
    if (!running_)
        counter_.stop(scheduler_.now());
    schedule();
}

bool Wwdt::read(uint32_t offset, unsigned, uint32_t &value) {
    switch (offset) {
    case kMod:
        value = mod_;
        break;
    case kTc:
        value = tc_;
        break;
    case kFeed:
        value = 0;
        break;
    case kTv:
        value = tv();
        break;
    case kWarnInt:
        value = warnint_;
        break;
    case kWindow:
        value = window_;
        break;
    default:
        return false;
    }
    return true;
}

bool Wwdt::write(uint32_t offset, unsigned, uint32_t value) {
    // This test comes first, so a write to an unknown offset does not break an armed feed
    // sequence.
    if (find(offset) == nullptr)
        return false;
    // Between 0xAA and 0x55 the watchdog takes no other write: one breaks the sequence.
    if (feedArmed_ && !(offset == kFeed && value == 0x55)) {
        feedArmed_ = false;
        if (mod_ & kWdEn)
            error();
        return true;
    }
    switch (offset) {
    case kMod: {
        // Taken before the bits are merged into mod_, so the hook runs only when LOCK goes from 0
        // to 1.
        bool lock = value & kLock && !(mod_ & kLock);
        mod_ |= value & kSetOnce;
        if (!(value & kWdTof)) // WDTOF clears with a 0 written (the newer description)
            mod_ &= ~kWdTof;
        if (value & kWdInt) {
            mod_ &= ~kWdInt;
            irq.set(false, double(scheduler_.now()));
            schedule();
        }
        if (lock && hooks_.lockOsc)
            hooks_.lockOsc(true);
        break;
    }
    case kTc: {
        uint32_t count = tv();
        // With WARNINT 100 and WINDOW 500, a change at count 99 is accepted; at 100 it is an error
        // and tc_ keeps its value.
        if ((mod_ & kWdProtect) && running_ && (count >= warnint_ || count >= window_)) {
            error();
            break;
        }
        // Masked first, then raised to the floor: 0x1000010 becomes 0x10 and is stored as 0xFF.
        // The running count changes only at the next feed.
        tc_ = std::max(value & kCountMask, kTcMin);
        break;
    }
    case kFeed:
        if (value == 0xAA)
            feedArmed_ = true;
        else if (value == 0x55 && feedArmed_) {
            feedArmed_ = false;
            feed();
        }
        break;
    case kWarnInt:
        warnint_ = value & kWarnMask;
        schedule();
        break;
    case kWindow:
        window_ = value & kCountMask;
        break;
    default: // TV
        break;
    }
    return true;
}

} // namespace lpc810sim
