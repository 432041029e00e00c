/*
 * Models the four timer channels without ticking them: a running channel is an event pending at
 * the end of its interval, and TIMER is worked out from the start cycle when it is read. A write
 * of INTVAL starts, replaces or ends an interval, and intervalEnd() sets the flag and reloads in
 * repeat mode. Whatever changes a flag or an enable bit calls updateIrq(), which joins the
 * channels into one interrupt line.
 */
#include "mrt.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kIntval = 0x0, kTimer = 0x4, kCtrl = 0x8, kStat = 0xC;
constexpr uint32_t kIdleCh = 0xF4, kIrqFlag = 0xF8;
constexpr uint32_t kLoad = 1u << 31, kValueMask = 0x7FFFFFFF;
constexpr uint32_t kCtrlIntEn = 1u << 0;
constexpr uint32_t kModeRepeat = 0, kModeBusStall = 2, kModeReserved = 3; // 1 is one-shot
constexpr uint32_t kStatFlag = 1u << 0, kStatRun = 1u << 1;
constexpr uint32_t kTimerIdle = 0x7FFFFFFF;

// TIMER counts every cycle; everything else changes only at interval ends and writes.
constexpr Register kRegisters[] = {
    {kIntval, "INTVAL", 0, 0, Mrt::kChannels, 0x10},
    {kTimer, "TIMER", kUnstable, kTimerIdle, Mrt::kChannels, 0x10},
    {kCtrl, "CTRL", 0, 0, Mrt::kChannels, 0x10},
    {kStat, "STAT", 0, 0, Mrt::kChannels, 0x10},
    {kIdleCh, "IDLE_CH"},
    {kIrqFlag, "IRQ_FLAG"},
};
} // namespace

Mrt::Mrt(Scheduler &scheduler, Notes &notes)
    : Peripheral("MRT", kRegisters), scheduler_(scheduler),
      notes_(notes), channels_{Channel(scheduler, [this](uint64_t c) { intervalEnd(0, c); }),
                               Channel(scheduler, [this](uint64_t c) { intervalEnd(1, c); }),
                               Channel(scheduler, [this](uint64_t c) { intervalEnd(2, c); }),
                               Channel(scheduler, [this](uint64_t c) { intervalEnd(3, c); })} {}

void Mrt::reset() {
    for (Channel &c : channels_) {
        c.end.cancel();
        c.intval = c.ctrl = 0;
        // Clearing paused matters as much as cancelling the event: otherwise the clock's return
        // would start the channel again. Start, length and remaining may stay, as they are used
        // only while a channel runs or is paused.
        c.flag = c.stopAtEnd = c.paused = false;
    }
    updateIrq();
}

void Mrt::setClocked(bool on) {
    if (on == clocked_)
        return;
    clocked_ = on;
    uint64_t now = scheduler_.now();
    for (Channel &c : channels_) {
        if (!on && c.running()) {
            c.remaining = c.end.due() - now;
            c.end.cancel();
            c.paused = true;
        } else if (on && c.paused) {
            // The start moves forward by the time the clock was off, so TIMER goes on where it
            // stood. With length 100 and 30 left, resuming at cycle 500 gives start 430, and TIMER
            // reads 100 - 1 - 70 = 29.
            c.start = now - (c.length - c.remaining);
            c.end.schedule(now + c.remaining);
            c.paused = false;
        }
    }
}

// The lowest channel that neither runs nor has its flag set, kChannels for none. With none the
// IDLE_CH field encodes nothing and reads 0, the same as channel 0: the reader cannot tell.
unsigned Mrt::idleChannel() const {
    unsigned n = 0;
    while (n < kChannels && (channels_[n].running() || channels_[n].flag))
        ++n;
    return n;
}

bool Mrt::read(uint32_t offset, unsigned size, uint32_t &value) {
    // The note belongs here and not in peek(), which a debugger uses and which must have no side
    // effects.
    if (offset == kIdleCh && idleChannel() == kChannels)
        notes_.once("MRT IDLE_CH read with no channel idle: reads 0, as channel 0 would");
    return peek(offset, size, value);
}

bool Mrt::peek(uint32_t offset, unsigned, uint32_t &value) {
    if (offset < 0x10 * kChannels) {
        const Channel &c = channels_[offset / 0x10];
        switch (offset & 0xF) {
        case kIntval:
            value = c.intval;
            break;
        case kTimer:
            // A length of 5 reads 4 in the cycle of the load and 0 four cycles later; the interval
            // ends one cycle after that.
            value = c.running() ? c.length - 1 - uint32_t(scheduler_.now() - c.start) : kTimerIdle;
            break;
        case kCtrl:
            value = c.ctrl;
            break;
        default:
            value = (c.flag ? kStatFlag : 0) | (c.running() ? kStatRun : 0);
            break;
        }
        return true;
    }
    if (offset == kIdleCh) {
        // The remainder turns kChannels, for none idle, into 0; channel 2 reads as 0x20.
        value = (idleChannel() % kChannels) << 4;
        return true;
    }
    if (offset == kIrqFlag) {
        value = 0;
        for (unsigned n = 0; n < kChannels; ++n)
            value |= uint32_t(channels_[n].flag) << n;
        return true;
    }
    return false;
}

bool Mrt::write(uint32_t offset, unsigned, uint32_t value) {
    // The stall belongs to the last write alone, so every write starts by clearing it.
    stall_ = 0;
    if (offset < 0x10 * kChannels) {
        Channel &c = channels_[offset / 0x10];
        switch (offset & 0xF) {
        case kIntval:
            c.intval = value & kValueMask;
            // A stopped channel starts at once on a value other than 0, with or without the LOAD
            // bit.
            if (!c.running()) {
                if (c.intval != 0)
                    load(c, scheduler_.now());
            } else if (value & kLoad) {
                // LOAD gives up the running interval: a new one starts now, or with 0 the channel
                // stops without setting its flag.
                if (c.intval != 0)
                    load(c, scheduler_.now());
                else
                    c.end.cancel();
            } else {
                // Without LOAD the running interval finishes first. In repeat mode intervalEnd()
                // then takes up the new value; a value other than 0 also withdraws an earlier
                // request to stop.
                c.stopAtEnd = c.intval == 0;
            }
            // Tested after the load above so that the stall covers the new interval: 20 written to
            // a stopped channel holds the bus for 20 cycles.
            if (((c.ctrl >> 1) & 3) == kModeBusStall && c.running())
                stall_ = c.end.due() - scheduler_.now();
            break;
        case kTimer:
            break;
        case kCtrl:
            c.ctrl = value & 7;
            if (((c.ctrl >> 1) & 3) == kModeReserved)
                notes_.once("MRT CTRL MODE 3 is reserved: the channel runs as one-shot");
            break;
        default:
            if (value & kStatFlag)
                c.flag = false;
            break;
        }
        updateIrq();
        return true;
    }
    if (offset == kIrqFlag) {
        for (unsigned n = 0; n < kChannels; ++n)
            if ((value >> n) & 1)
                channels_[n].flag = false;
        updateIrq();
        return true;
    }
    return offset == kIdleCh;
}

void Mrt::load(Channel &c, uint64_t cycle) {
    // The length is a copy because INTVAL may be rewritten while the interval runs, and TIMER must
    // still count the old one down.
    c.start = cycle;
    c.length = c.intval;
    c.stopAtEnd = false;
    c.end.schedule(cycle + c.length);
}

void Mrt::intervalEnd(unsigned n, uint64_t cycle) {
    Channel &c = channels_[n];
    c.flag = true;
    // Only mode 0 reloads, so the reserved mode 3 stops here just as one-shot does. Loading at the
    // event's own cycle puts the next end exactly one interval later.
    uint32_t mode = (c.ctrl >> 1) & 3;
    if (mode == kModeRepeat && !c.stopAtEnd && c.intval != 0)
        load(c, cycle);
    updateIrq();
}

void Mrt::updateIrq() {
    bool level = false;
    for (const Channel &c : channels_)
        level = level || (c.flag && (c.ctrl & kCtrlIntEn));
    irq.set(level, double(scheduler_.now()));
}

} // namespace lpc810sim
