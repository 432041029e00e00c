/*
 * Simulates the SCT's counters, events and outputs without stepping through the clock cycles one
 * by one. A counter is stored as a value and the cycle (base) at which it was reached, and later
 * counts are worked out from the two. reschedule() sets tick_ for the first tick at which
 * something can happen; tick() evaluates the events there, acts on them and reschedules. Register
 * writes and input changes also bring the counters up to date with sync() first and reschedule
 * afterwards, as a tick found with the old settings may come too late.
 */
#include "sct.h"

#include <algorithm>
#include <cstdio>

namespace lpc810sim {

namespace {
constexpr uint32_t kConfig = 0x000, kCtrl = 0x004, kLimit = 0x008, kHalt = 0x00C, kStop = 0x010,
                   kStart = 0x014, kCount = 0x040, kState = 0x044, kInput = 0x048, kRegmode = 0x04C,
                   kOutput = 0x050, kOutputDirCtrl = 0x054, kRes = 0x058, kEven = 0x0F0,
                   kEvflag = 0x0F4, kConen = 0x0F8, kConflag = 0x0FC, kMatch = 0x100,
                   kMatchRel = 0x200, kEvState = 0x300, kEvCtrl = 0x304, kOutSet = 0x500,
                   kOutClr = 0x504;

// The H counter's fields sit at bit 16 and are as wide as the LPC81x needs: six event bits in
// the event masks and CAPCTRLn (21:16), five in REGMODE (20:16). One source places the event
// masks at 20:16 and CAPCON_H at 20:16, which leaves no room for event 5; the other has 21:16
// and, for CAPCON_H, 31:16, whose bits above 21 name no event.
constexpr unsigned kHShift = 16;
constexpr uint32_t kEventBits = 0x3F, kRegBits = 0x1F;
constexpr uint32_t kEventMasks = kEventBits | kEventBits << kHShift;
constexpr uint32_t kRegMasks = kRegBits | kRegBits << kHShift;
// INSYNC for the four inputs there are (bits 12:9); the other source's 0x7E00 sets two more,
// for inputs the LPC81x does not have.
constexpr uint32_t kConfigReset = 0x1E00;
constexpr uint32_t kConfigWritable = 0x61FFF;
constexpr uint32_t kUnify = 1u << 0, kNoReloadL = 1u << 7, kNoReloadH = 1u << 8;
constexpr unsigned kInsyncShift = 9, kAutolimitShift = 17;
constexpr uint32_t kCtrlReset = 0x00040004; // HALT_L and HALT_H
constexpr uint32_t kDown = 1u << 0, kStopBit = 1u << 1, kHaltBit = 1u << 2, kClrCtr = 1u << 3,
                   kBidir = 1u << 4;
constexpr unsigned kPreShift = 5;
constexpr uint32_t kBusErrL = 1u << 30;
constexpr uint32_t kConflagBits = 0xC0000000 | 0xF;

// EVn_CTRL.
constexpr uint32_t kHevent = 1u << 4, kOutsel = 1u << 5, kStateLd = 1u << 14, kMatchMem = 1u << 20;
constexpr unsigned kIoselShift = 6, kIocondShift = 10, kCombShift = 12, kStatevShift = 15,
                   kDirShift = 21;
constexpr uint32_t kEvCtrlBits = 0x7FFFFF;
enum Iocond : uint32_t { kLow, kRise, kFall, kHigh };
enum Comb : uint32_t { kOr, kMatchOnly, kIoOnly, kAnd };

// COUNT changes with every tick; everything else only at the evaluated ticks, the pads' changes
// and accesses.
// The registers with an L and an H half take halfword accesses at either half, as CTRL_L and
// CTRL_H, COUNT_L and COUNT_H...; with UNIFY a half is that half of the 32-bit register.
constexpr unsigned kHalves = kSubword;
constexpr Register kRegisters[] = {
    {kConfig, "CONFIG", 0, kConfigReset},
    {kCtrl, "CTRL", kHalves, kCtrlReset},
    {kCtrl + 2, "CTRL_H", kHalves, kCtrlReset >> 16},
    {kLimit, "LIMIT", kHalves},
    {kLimit + 2, "LIMIT_H", kHalves},
    {kHalt, "HALT", kHalves},
    {kHalt + 2, "HALT_H", kHalves},
    {kStop, "STOP", kHalves},
    {kStop + 2, "STOP_H", kHalves},
    {kStart, "START", kHalves},
    {kStart + 2, "START_H", kHalves},
    {kCount, "COUNT", kHalves | kUnstable},
    {kCount + 2, "COUNT_H", kHalves | kUnstable},
    {kState, "STATE", kHalves},
    {kState + 2, "STATE_H", kHalves},
    // Read-only, as the older source has it: the inputs' levels, which a write cannot change.
    // SIN follows a pad two cycles late, without an event of its own.
    {kInput, "INPUT", kReadOnly | kUnstable},
    {kRegmode, "REGMODE", kHalves},
    {kRegmode + 2, "REGMODE_H", kHalves},
    {kOutput, "OUTPUT"},
    {kOutputDirCtrl, "OUTPUTDIRCTRL"},
    {kRes, "RES"},
    {kEven, "EVEN"},
    {kEvflag, "EVFLAG"},
    {kConen, "CONEN"},
    {kConflag, "CONFLAG"},
    {kMatch, "MATCH", kHalves, 0, Sct::kRegs}, // or CAPn, as REGMODE says
    {kMatch + 2, "MATCH_H", kHalves, 0, Sct::kRegs},
    {kMatchRel, "MATCHREL", kHalves, 0, Sct::kRegs}, // or CAPCTRLn
    {kMatchRel + 2, "MATCHREL_H", kHalves, 0, Sct::kRegs},
    {kEvState, "EV_STATE", 0, 0, Sct::kEvents, 8},
    {kEvCtrl, "EV_CTRL", 0, 0, Sct::kEvents, 8},
    {kOutSet, "OUT_SET", 0, 0, Sct::kOutputs, 8},
    {kOutClr, "OUT_CLR", 0, 0, Sct::kOutputs, 8},
};

uint64_t before(uint64_t cycle, uint64_t by) {
    return cycle > by ? cycle - by : 0;
}
} // namespace

// The value in force at `cycle`: that of the last change at or before it, or the oldest one kept
// if the changes are all later. The list must be in order of time and not empty.
uint32_t Sct::History::at(uint64_t cycle) const {
    uint32_t value = changes.front().second;
    for (const auto &[when, v] : changes) {
        if (when > cycle)
            break;
        value = v;
    }
    return value;
}

// A sample looks back at most a prescaled tick and the synchroniser's two cycles.
void Sct::History::set(uint64_t cycle, uint32_t value) {
    // The prescaler is eight bits wide, so a tick is at most 256 cycles and a look back at most
    // 258.
    static constexpr uint64_t kKept = 1024;
    if (changes.back().first == cycle)
        changes.back().second = value;
    else
        changes.emplace_back(cycle, value);
    // Tests the second entry, since the first gives the value until the second takes over. With
    // changes at 0, 100 and 2000, adding 2000 drops the entry at 0 but keeps the one at 100, which
    // still holds at cycle 976.
    while (changes.size() > 1 && changes[1].first + kKept < cycle)
        changes.pop_front();
}

Sct::Sct(Scheduler &scheduler, Notes &notes, Output output)
    : Peripheral("SCT", kRegisters), scheduler_(scheduler), notes_(notes),
      output_(std::move(output)), tick_(scheduler, [this](uint64_t cycle) { tick(cycle); }) {
    config_ = kConfigReset;
}

// The counters start afresh with the present cycle as base, and the input history is kept. The
// outputs go to 0 after the event settings are cleared, so that setOutputs() finds no event
// watching them and forces no tick.
void Sct::reset() {
    tick_.cancel();
    uint64_t now = scheduler_.now();
    config_ = kConfigReset;
    limit_ = haltMask_ = stopMask_ = startMask_ = regmode_ = dirctrl_ = res_ = 0;
    even_ = evflag_ = conen_ = conflag_ = 0;
    match_ = reload_ = cap_ = capctrl_ = {};
    evState_ = evCtrl_ = {};
    outSet_ = outClr_ = {};
    for (Counter &k : counter_)
        k = Counter{.base = now};
    pausedAt_ = now;
    setOutputs(0, now);
    updateIrq();
}

void Sct::setClocked(bool on) {
    if (on == clocked_)
        return;
    clocked_ = on;
    uint64_t now = scheduler_.now();
    if (!on) {
        sync(now);
        pausedAt_ = now;
        tick_.cancel();
        return;
    }
    // The counters go on where they stood.
    uint64_t gap = now - pausedAt_;
    // Moving base by the length of the pause hides the pause from valueAt() and keeps the started
    // part of a prescaled tick: paused at 500 with base 498 and resumed at 700, base becomes 698.
    for (Counter &k : counter_) {
        k.base += gap;
        if (k.force != kNever)
            k.force += gap;
    }
    reschedule();
}

unsigned Sct::counters() const {
    return config_ & kUnify ? 1 : 2;
}

unsigned Sct::counterOf(unsigned event) const {
    return counters() == 2 && (evCtrl_[event] & kHevent) ? 1 : 0;
}

uint32_t Sct::max() const {
    return counters() == 1 ? 0xFFFFFFFF : 0xFFFF;
}

uint32_t Sct::half(uint32_t word, unsigned c) const {
    return counters() == 1 ? word : (word >> (kHShift * c)) & 0xFFFF;
}

uint32_t Sct::withHalf(uint32_t word, unsigned c, uint32_t value) const {
    if (counters() == 1)
        return value;
    unsigned shift = kHShift * c;
    return (word & ~(0xFFFFu << shift)) | (value & 0xFFFF) << shift;
}

uint32_t Sct::mask(uint32_t reg, unsigned c) const {
    return (reg >> (kHShift * c)) & kEventBits;
}

bool Sct::capture(unsigned reg, unsigned c) const {
    return (regmode_ >> (kHShift * c + reg)) & 1;
}

// The count at `cycle`, leaving the counter as it is. A tick takes pre + 1 cycles: value 10, base
// 100 and pre 3 give (109 - 100) / 4 = 2 ticks at cycle 109, so 12. Limits, turns and reloads are
// not seen here, so nextTick() must have a tick fire where one of them matters.
uint32_t Sct::valueAt(const Counter &k, uint64_t cycle) const {
    if (k.halt || k.stop || cycle <= k.base)
        return k.value;
    uint64_t ticks = (cycle - k.base) / (k.pre + 1);
    return uint32_t(k.bidir && k.down ? k.value - ticks : (k.value + ticks) & max());
}

// Moves value and base on by whole ticks, keeping the started part of one: value 10, base 100, pre
// 3 become 12 and 108 at cycle 109. A stopped counter keeps its value but its base still moves, so
// that the stopped time is not counted once it starts again. A halted one is left alone until a
// CTRL write gives it a new base.
void Sct::sync(uint64_t cycle) {
    for (unsigned c = 0; c < counters(); ++c) {
        Counter &k = counter_[c];
        if (k.halt || cycle <= k.base)
            continue;
        uint64_t period = k.pre + 1;
        k.value = valueAt(k, cycle);
        k.base += (cycle - k.base) / period * period;
    }
}

// The level of the input or output an event selects, as a tick at `tick` sees it.
uint32_t Sct::sample(unsigned event, uint64_t tick, uint64_t period) const {
    uint32_t ctrl = evCtrl_[event];
    unsigned n = (ctrl >> kIoselShift) & 0xF;
    // An output is seen one cycle late, so a tick does not see what it changes itself; an input is
    // seen two cycles late through the synchroniser, one without it. A tick at 200 with a period
    // of 4 thus compares a synchronised input at 198 with its level at 194.
    auto level = [&](uint64_t t) {
        if (ctrl & kOutsel)
            return (outputHistory_.at(before(t, 1)) >> n) & 1;
        uint64_t delay = (config_ >> (kInsyncShift + n)) & 1 ? 2 : 1;
        return (inputs_.at(before(t, delay)) >> n) & 1;
    };
    return level(tick) | level(before(tick, period)) << 1; // now, and at the tick before
}

// Whether the event fires at this tick, with `value` the count before the tick advances it. The
// event must be enabled in its counter's present state and its DIRECTION must fit; 0 and 3 fit
// both ways. Changes nothing, so that tick() can test the events against the same state.
bool Sct::happens(unsigned event, uint32_t value, uint64_t tick) const {
    unsigned c = counterOf(event);
    const Counter &k = counter_[c];
    if (k.state >= 32 || !((evState_[event] >> k.state) & 1))
        return false;
    uint32_t ctrl = evCtrl_[event];
    bool down = k.bidir && k.down;
    uint32_t direction = (ctrl >> kDirShift) & 3;
    if ((direction == 1 && down) || (direction == 2 && !down))
        return false;
    bool match = false;
    unsigned reg = ctrl & 0xF;
    // A stopped counter makes no match, but I/O conditions still count, which lets an input event
    // start it again through START.
    if (!k.stop && reg < kRegs && !capture(reg, c)) {
        uint32_t m = half(match_[reg], c);
        // With MATCHMEM the condition goes on holding beyond the match: for a match of 5 it is
        // true at 5, 6, 7 when counting up and at 5, 4, 3 when counting down.
        match = ctrl & kMatchMem ? (down ? value <= m : value >= m) : value == m;
    }
    bool io = false;
    if (((ctrl >> kIoselShift) & 0xF) < kInputs) {
        uint32_t s = sample(event, tick, k.pre + 1);
        bool now = s & 1, before = s & 2;
        switch ((ctrl >> kIocondShift) & 3) {
        case kLow:
            io = !now;
            break;
        case kRise:
            io = now && !before;
            break;
        case kFall:
            io = !now && before;
            break;
        default:
            io = now;
            break;
        }
    }
    switch ((ctrl >> kCombShift) & 3) {
    case kOr:
        return match || io;
    case kMatchOnly:
        return match;
    case kIoOnly:
        return io;
    default:
        return match && io;
    }
}

// The first tick of counter `c` that can make an event happen or turn the counter, kNever for
// none.
uint64_t Sct::nextTick(unsigned c) const {
    const Counter &k = counter_[c];
    if (k.halt)
        return kNever;
    uint64_t period = k.pre + 1, first = k.base + period, best = kNever;
    // force is a cycle from which a changed input or output can be seen, rounded up here to a tick
    // of this counter. Base 100 and a period of 4 give first = 104, and force 109 then gives 104 +
    // (5 + 3) / 4 * 4 = 112.
    if (k.force != kNever)
        best = k.force <= first ? first : first + (k.force - first + period - 1) / period * period;
    bool down = k.bidir && k.down;
    bool behind = false;                   // a match an event uses lies behind the counter
    auto at = [&](uint32_t v, bool used) { // the tick that sees the counter at `v`
        if (down ? v > k.value : v < k.value) {
            behind = behind || used;
            return;
        }
        // The tick at `first` sees the counter still at k.value. Value 10 and match 13 are 3 ticks
        // apart, so with first = 104 and a period of 4 the match is seen at 116.
        uint64_t ticks = down ? k.value - v : v - k.value;
        best = std::min(best, first + ticks * period);
    };
    if (!k.stop) {
        // Marks the match registers that matter. A match already passed comes round again only
        // after the counter wraps or turns, so `behind` asks for a tick there, from which the
        // search starts anew.
        uint32_t used = (config_ >> (kAutolimitShift + c)) & 1; // match 0 as the limit
        for (unsigned e = 0; e < kEvents; ++e)
            if (counterOf(e) == c && ((evCtrl_[e] >> kCombShift) & 3) != kIoOnly)
                used |= 1u << (evCtrl_[e] & 0xF);
        bool reloads = false;
        for (unsigned n = 0; n < kRegs; ++n)
            if (!capture(n, c)) {
                at(half(match_[n], c), (used >> n) & 1);
                reloads = reloads || half(reload_[n], c) != half(match_[n], c);
            }
        // Counting up without BIDIR the counter wraps at its maximum by itself; the wrap needs
        // a tick only for a match behind it or a match register it would reload.
        reloads = reloads && !(config_ & (c == 0 ? kNoReloadL : kNoReloadH));
        if (down || k.bidir || reloads || behind)
            at(down ? 0 : max(), false);
    }
    // No tick comes before the first, so the search ends once best reaches it. Events not enabled
    // in the present state can be passed over, because a change of state happens in tick() or in a
    // write, and both reschedule.
    for (unsigned e = 0; e < kEvents && best > first; ++e) {
        if (counterOf(e) != c || k.state >= 32 || !((evState_[e] >> k.state) & 1))
            continue;
        uint32_t ctrl = evCtrl_[e], comb = (ctrl >> kCombShift) & 3, reg = ctrl & 0xF;
        // A condition that holds on every tick: counter beyond a match with MATCHMEM, an I/O
        // level.
        if (!k.stop && (ctrl & kMatchMem) && comb != kIoOnly && reg < kRegs && !capture(reg, c)) {
            uint32_t m = half(match_[reg], c);
            if (down ? k.value <= m : k.value >= m)
                best = first;
        }
        // Edges are left out: they need a change of level, for which force asks for a tick.
        uint32_t cond = (ctrl >> kIocondShift) & 3;
        if ((comb == kOr || comb == kIoOnly) && (cond == kLow || cond == kHigh) &&
            ((ctrl >> kIoselShift) & 0xF) < kInputs &&
            bool(sample(e, first, period) & 1) == (cond == kHigh))
            best = first;
    }
    return best;
}

// To be called after whatever could move the next tick of interest: settings, counts, state,
// inputs or outputs. Without the clock no tick is set; setClocked() calls this again when the
// clock is back.
void Sct::reschedule() {
    if (!clocked_)
        return;
    uint64_t next = kNever;
    for (unsigned c = 0; c < counters(); ++c)
        next = std::min(next, nextTick(c));
    if (next == kNever)
        tick_.cancel();
    else
        tick_.schedule(next);
}

// Works in a fixed order: events against the untouched counters, then outputs, captures, state and
// count, then start, stop and halt. With different prescalers the cycle may be a tick of just one
// counter; the other raises no events then, but can still be captured, started, stopped or halted.
void Sct::tick(uint64_t cycle) {
    lastTick_ = cycle;
    // Up to the cycle before, so that a counter whose tick falls here has its base exactly one
    // period back and its value is the count this tick is to see.
    sync(cycle - 1);
    bool ticking[2] = {};
    uint32_t value[2] = {counter_[0].value, counter_[1].value};
    for (unsigned c = 0; c < counters(); ++c) {
        const Counter &k = counter_[c];
        ticking[c] = !k.halt && k.base + k.pre + 1 == cycle;
    }
    uint32_t events = 0;
    for (unsigned e = 0; e < kEvents; ++e)
        if (ticking[counterOf(e)] && happens(e, value[counterOf(e)], cycle))
            events |= 1u << e;
    evflag_ |= events;

    // The outputs, with the directions the counters had in this tick.
    uint32_t outputs = outputs_;
    for (unsigned n = 0; n < kOutputs; ++n) {
        bool set = outSet_[n] & events, clear = outClr_[n] & events;
        if (!set && !clear)
            continue;
        // Direction control swaps set and clear while the chosen counter counts down: 1 follows
        // the L or unified counter, 2 the H counter. A toggle is not affected.
        unsigned dir = (dirctrl_ >> (2 * n)) & 3;
        bool reverse = (dir == 1 && counter_[0].bidir && counter_[0].down) ||
                       (dir == 2 && counters() == 2 && counter_[1].bidir && counter_[1].down);
        enum { kClear, kSet, kToggle } want = set ? kSet : kClear;
        // RES settles a set and a clear in the same tick; 0 leaves the output as it was and is the
        // one choice that records a conflict in CONFLAG.
        if (set && clear) {
            switch ((res_ >> (2 * n)) & 3) {
            case 0:
                conflag_ |= 1u << n;
                continue;
            case 1:
                want = kSet;
                break;
            case 2:
                want = kClear;
                break;
            default:
                want = kToggle;
                break;
            }
        }
        if (want == kToggle)
            outputs ^= 1u << n;
        else if ((want == kSet) != reverse)
            outputs |= 1u << n;
        else
            outputs &= ~(1u << n);
    }

    // Captures come before the ticking test, because an event of one counter may capture the
    // other, and before the count advances, so that they store the count from before this tick.
    for (unsigned c = 0; c < counters(); ++c) {
        Counter &k = counter_[c];
        for (unsigned n = 0; n < kRegs; ++n)
            if (capture(n, c) && (mask(capctrl_[n], c) & events))
                cap_[n] = withHalf(cap_[n], c, k.value);
        if (!ticking[c])
            continue;
        // The state the highest-numbered event of this counter asks for.
        for (unsigned e = kEvents; e-- > 0;) {
            if (!((events >> e) & 1) || counterOf(e) != c)
                continue;
            uint32_t ctrl = evCtrl_[e], v = (ctrl >> kStatevShift) & 0x1F;
            // Without STATELD the value is added modulo 32: state 30 plus 5 gives 3.
            k.state = ctrl & kStateLd ? v : (k.state + v) & 0x1F;
            break;
        }
        if (!k.stop) {
            uint32_t v = value[c];
            bool autolimit = (config_ >> (kAutolimitShift + c)) & 1;
            // A limit comes from an event named in LIMIT, from the counter's maximum or, with
            // AUTOLIMIT, from match 0. With match 0 at 9 and no BIDIR the counter runs from 0 to 9
            // and back to 0, ten ticks a period.
            bool limit = (mask(limit_, c) & events) || v == max() ||
                         (autolimit && !capture(0, c) && v == half(match_[0], c));
            bool turn = false; // at 0: the match registers reload
            if (!k.bidir) {
                k.value = limit ? 0 : v + 1;
                turn = limit;
            } else if (!k.down) {
                // The top value is not held for a second tick: a limit at 4 gives 3, 4, 3. With a
                // limit at 0 there is no room to go down, so the counter stays at 0 and turns up
                // at its next tick.
                k.down = limit;
                k.value = limit ? (v == 0 ? 0 : v - 1) : v + 1;
            } else if (v == 0 || limit) {
                k.down = false;
                k.value = v + 1;
                turn = v == 0;
            } else {
                k.value = v - 1;
            }
            k.value &= max();
            bool noReload = config_ & (c == 0 ? kNoReloadL : kNoReloadH);
            // Values written to MATCHREL thus take effect when a new counter cycle starts and not
            // in the middle of one.
            if (turn && !noReload)
                for (unsigned n = 0; n < kRegs; ++n)
                    if (!capture(n, c))
                        match_[n] = withHalf(match_[n], c, half(reload_[n], c));
        }
        // The new count holds from this cycle; with the old base valueAt() would add the same tick
        // again.
        k.base = cycle;
        // The forced look has been made. This must precede setOutputs() below, which may ask for a
        // new one at the next cycle.
        if (k.force <= cycle)
            k.force = kNever;
    }
    // Done after the count has advanced, so that the tick that stops a counter still counts. An
    // event may act on its own counter or the other. If one tick both starts and stops a counter,
    // stop wins; halt wins over both and clears STOP.
    for (unsigned c = 0; c < counters(); ++c) {
        Counter &k = counter_[c];
        if (mask(startMask_, c) & events)
            k.stop = false;
        if (mask(stopMask_, c) & events)
            k.stop = true;
        if (mask(haltMask_, c) & events) {
            k.halt = true;
            k.stop = false;
        }
    }
    setOutputs(outputs, cycle);
    updateIrq();
    reschedule();
}

// Whether the result of an event can depend on an output, so that a change of output must bring a
// tick.
bool Sct::usesOutputs() const {
    for (uint32_t ctrl : evCtrl_)
        if ((ctrl & kOutsel) && ((ctrl >> kCombShift) & 3) != kMatchOnly)
            return true;
    return false;
}

// Passes the changed outputs on and records them for sample(), which sees them one cycle late;
// hence the forced look at cycle + 1. It does not reschedule: tick() and writeWord() do so
// afterwards.
void Sct::setOutputs(uint32_t value, uint64_t cycle) {
    uint32_t changed = value ^ outputs_;
    if (changed == 0)
        return;
    outputs_ = value;
    outputHistory_.set(cycle, value);
    for (unsigned n = 0; n < kOutputs; ++n)
        if ((changed >> n) & 1)
            output_(n, (value >> n) & 1, cycle);
    if (usesOutputs())
        for (Counter &k : counter_)
            k.force = std::min(k.force, cycle + 1);
}

void Sct::setInput(unsigned n, bool level, uint64_t cycle) {
    uint32_t now = inputs_.changes.back().second;
    uint32_t next = level ? now | 1u << n : now & ~(1u << n);
    if (next == now)
        return;
    // The change is dated no earlier than the last tick or the last recorded change: the history
    // must stay in order of time, and a tick already evaluated is not done again.
    cycle = std::max({cycle, lastTick_, inputs_.changes.back().first});
    inputs_.set(cycle, next);
    // The ticks before the change are done with, so that a level is looked for from there on.
    if (cycle > 0)
        sync(cycle - 1);
    // Must agree with the delay in sample(): a change at 500 is first visible to a tick at 502
    // with INSYNC set, at 501 without.
    uint64_t delay = (config_ >> (kInsyncShift + n)) & 1 ? 2 : 1;
    for (Counter &k : counter_)
        k.force = std::min(k.force, cycle + delay);
    reschedule();
}

// Looks for an event that uses this input, has its interrupt enabled, is enabled in some state and
// belongs to a counter that is not halted. The present state is not compared, as other events may
// change it before the input does.
bool Sct::interruptsOnInput(unsigned n) const {
    for (unsigned e = 0; e < kEvents; ++e) {
        uint32_t ctrl = evCtrl_[e];
        if (!(ctrl & kOutsel) && ((ctrl >> kIoselShift) & 0xF) == n &&
            ((ctrl >> kCombShift) & 3) != kMatchOnly && ((even_ >> e) & 1) && evState_[e] != 0 &&
            !counter_[counterOf(e)].halt)
            return true;
    }
    return false;
}

// To be called after a change of a flag or an enable. The mask leaves out CONFLAG's bus error
// bits, which raise no interrupt here.
void Sct::updateIrq() {
    bool level = (evflag_ & even_) != 0 || (conflag_ & conen_ & 0xF) != 0;
    irq.set(level, double(scheduler_.now()));
}

// The two halves can differ in kind, one a captured count and the other a match value.
uint32_t Sct::matchWord(unsigned n) const {
    uint32_t v = 0;
    for (unsigned c = 0; c < counters(); ++c)
        v = withHalf(v, c, half(capture(n, c) ? cap_[n] : match_[n], c));
    return v;
}

uint32_t Sct::reloadWord(unsigned n) const {
    if (counters() == 1)
        return capture(n, 0) ? capctrl_[n] & kEventBits : reload_[n];
    uint32_t v = 0;
    for (unsigned c = 0; c < 2; ++c)
        v |= (capture(n, c) ? mask(capctrl_[n], c) : half(reload_[n], c)) << (kHShift * c);
    return v;
}

bool Sct::read(uint32_t offset, unsigned size, uint32_t &value) {
    return peek(offset, size, value);
}

bool Sct::peek(uint32_t offset, unsigned size, uint32_t &value) {
    if (size == 4)
        return peekWord(offset, value);
    uint32_t word = 0;
    if (!peekWord(offset & ~3u, word))
        return false;
    value = (word >> (8 * (offset & 3))) & (size == 1 ? 0xFF : 0xFFFF);
    return true;
}

// Decodes the repeated register groups by range and the single registers by the switch. It moves
// no counter: COUNT and INPUT are worked out for the present cycle.
bool Sct::peekWord(uint32_t offset, uint32_t &value) {
    uint64_t now = scheduler_.now();
    if (offset >= kMatch && offset < kMatch + 4 * kRegs) {
        value = matchWord((offset - kMatch) / 4);
        return true;
    }
    if (offset >= kMatchRel && offset < kMatchRel + 4 * kRegs) {
        value = reloadWord((offset - kMatchRel) / 4);
        return true;
    }
    if (offset >= kEvState && offset < kEvState + 8 * kEvents) {
        unsigned e = (offset - kEvState) / 8;
        // Bit 2 of the offset tells the two registers of a pair apart: 0x30C is EV_CTRL of event
        // 1.
        value = offset & 4 ? evCtrl_[e] : evState_[e];
        return true;
    }
    if (offset >= kOutSet && offset < kOutSet + 8 * kOutputs) {
        unsigned n = (offset - kOutSet) / 8;
        value = offset & 4 ? outClr_[n] : outSet_[n];
        return true;
    }
    switch (offset) {
    case kConfig:
        value = config_;
        break;
    case kCtrl:
        value = 0;
        for (unsigned c = 0; c < 2; ++c) {
            const Counter &k = counter_[c];
            // CLRCTR is not read back, so a halfword write, which writes the other half as it
            // reads, does not clear the other counter.
            uint32_t f = (k.down ? kDown : 0) | (k.stop ? kStopBit : 0) | (k.halt ? kHaltBit : 0) |
                         (k.bidir ? kBidir : 0) | k.pre << kPreShift;
            value |= f << (kHShift * c);
        }
        break;
    case kLimit:
        value = limit_;
        break;
    case kHalt:
        value = haltMask_;
        break;
    case kStop:
        value = stopMask_;
        break;
    case kStart:
        value = startMask_;
        break;
    case kCount:
        value = counters() == 1 ? valueAt(counter_[0], now)
                                : valueAt(counter_[0], now) | valueAt(counter_[1], now) << 16;
        break;
    case kState:
        value = counter_[0].state | counter_[1].state << kHShift;
        break;
    case kInput: { // AIN: the pads; SIN: through the synchronisers where INSYNC has them
        uint32_t insync = (config_ >> kInsyncShift) & 0xF;
        uint32_t ain = inputs_.at(now);
        value = ain | ((inputs_.at(before(now, 2)) & insync) | (ain & ~insync)) << 16;
        break;
    }
    case kRegmode:
        value = regmode_;
        break;
    case kOutput:
        value = outputs_;
        break;
    case kOutputDirCtrl:
        value = dirctrl_;
        break;
    case kRes:
        value = res_;
        break;
    case kEven:
        value = even_;
        break;
    case kEvflag:
        value = evflag_;
        break;
    case kConen:
        value = conen_;
        break;
    case kConflag:
        value = conflag_;
        break;
    default:
        return false;
    }
    return true;
}

// A write to COUNT, STATE, a match register or OUTPUT while the counter runs is a bus error on
// the chip and changes nothing; here it is ignored, with CONFLAG's BUSERR bit and a note.
bool Sct::halted(unsigned c, const char *what, uint32_t &conflag) {
    if (counter_[c].halt)
        return true;
    conflag |= kBusErrL << c;
    char text[128];
    std::snprintf(text, sizeof text,
                  "SCT: %s written while the %s counter runs: a bus error on the chip, ignored",
                  what,
                  counters() == 1 ? "unified"
                  : c == 0        ? "L"
                                  : "H");
    notes_.once(text);
    return false;
}

// A halfword write changes its half: the other half is written as it reads, and a counter it
// does not belong to is left alone.
bool Sct::write(uint32_t offset, unsigned size, uint32_t value) {
    if (size == 4)
        return writeWord(offset, value, 3);
    if (size == 1) {
        notes_.once("SCT: a byte write is not modelled: ignored");
        return true;
    }
    unsigned c = (offset >> 1) & 1, shift = kHShift * c;
    uint32_t word = 0;
    if (!peekWord(offset & ~3u, word))
        return false;
    word = (word & ~(0xFFFFu << shift)) | (value & 0xFFFF) << shift;
    // Unified, either halfword belongs to the one counter, hence bit 0. Otherwise it is the bit of
    // the half written, so that the other counter, if running, causes no bus error.
    return writeWord(offset & ~3u, word, counters() == 1 ? 1 : 1u << c);
}

bool Sct::writeWord(uint32_t offset, uint32_t value, unsigned halves) {
    uint64_t now = scheduler_.now();
    // Ticks up to now are counted with the old settings; otherwise a new prescaler, mode or
    // direction would apply to past cycles too.
    sync(now);
    uint32_t busErrors = 0;
    if (offset >= kMatch && offset < kMatch + 4 * kRegs) {
        unsigned n = (offset - kMatch) / 4;
        for (unsigned c = 0; c < counters(); ++c) {
            if (!((halves >> c) & 1))
                continue;
            uint32_t v = half(value, c);
            if (capture(n, c))
                cap_[n] = withHalf(cap_[n], c, v);
            else if (halted(c, "MATCH", busErrors))
                match_[n] = withHalf(match_[n], c, v);
        }
    } else if (offset >= kMatchRel && offset < kMatchRel + 4 * kRegs) {
        unsigned n = (offset - kMatchRel) / 4;
        for (unsigned c = 0; c < counters(); ++c) {
            // No halt is needed here: a reload value can be written while the counter runs and
            // reaches match_ at the next reload.
            if (capture(n, c)) {
                uint32_t bits = kEventBits << (kHShift * c);
                capctrl_[n] = (capctrl_[n] & ~bits) | (value & bits);
            } else {
                reload_[n] = withHalf(reload_[n], c, half(value, c));
            }
        }
    } else if (offset >= kEvState && offset < kEvState + 8 * kEvents) {
        unsigned e = (offset - kEvState) / 8;
        if (offset & 4) {
            evCtrl_[e] = value & kEvCtrlBits;
            if ((value & 0xF) >= kRegs && ((value >> kCombShift) & 3) != kIoOnly)
                notes_.once("SCT EV_CTRL MATCHSEL beyond match register 4: the event never "
                            "matches");
            if (((value >> kDirShift) & 3) == 3)
                notes_.once("SCT EV_CTRL DIRECTION 3 is reserved: taken as either direction");
        } else {
            // Two state bits are kept, so events can be enabled in states 0 and 1; in a higher
            // state no event happens.
            evState_[e] = value & 3;
        }
    } else if (offset >= kOutSet && offset < kOutSet + 8 * kOutputs) {
        unsigned n = (offset - kOutSet) / 8;
        (offset & 4 ? outClr_[n] : outSet_[n]) = value & kEventBits;
    } else {
        switch (offset) {
        case kConfig:
            config_ = value & kConfigWritable;
            if ((config_ >> 1) & 3)
                notes_.once("SCT CONFIG CLKMODE other than 0 is not modelled: the SCT runs on "
                            "the system clock");
            break;
        case kCtrl:
            for (unsigned c = 0; c < 2; ++c) {
                Counter &k = counter_[c];
                uint32_t f = (value >> (kHShift * c)) & 0x1FFF;
                bool wasHalted = k.halt;
                unsigned pre = k.pre;
                k.down = f & kDown;
                k.stop = f & kStopBit;
                k.halt = f & kHaltBit;
                k.bidir = f & kBidir;
                k.pre = (f >> kPreShift) & 0xFF;
                // Clears the count even while the counter runs, unlike a write to COUNT.
                if (f & kClrCtr)
                    k.value = 0;
                if (k.halt)
                    k.stop = false;
                // sync() passes over a halted counter, so its base is old; without a new one the
                // halted time would be counted as ticks.
                if ((wasHalted && !k.halt) || k.pre != pre) // the prescaler starts again
                    k.base = now;
            }
            break;
        case kLimit:
            limit_ = value & kEventMasks;
            break;
        case kHalt:
            haltMask_ = value & kEventMasks;
            break;
        case kStop:
            stopMask_ = value & kEventMasks;
            break;
        case kStart:
            startMask_ = value & kEventMasks;
            break;
        case kCount:
            for (unsigned c = 0; c < counters(); ++c)
                if (((halves >> c) & 1) && halted(c, "COUNT", busErrors))
                    counter_[c].value = half(value, c);
            break;
        case kState:
            for (unsigned c = 0; c < counters(); ++c)
                if (((halves >> c) & 1) && halted(c, "STATE", busErrors))
                    counter_[c].state = (value >> (kHShift * c)) & 0x1F;
            break;
        case kInput:
            break;
        case kRegmode:
            regmode_ = value & kRegMasks;
            break;
        case kOutput:
            if (halted(0, "OUTPUT", busErrors))
                setOutputs(value & 0xF, now);
            break;
        case kOutputDirCtrl:
            dirctrl_ = value & 0xFF;
            break;
        case kRes:
            res_ = value & 0xFF;
            break;
        case kEven:
            even_ = value & kEventBits;
            break;
        case kEvflag:
            // Writing 1 clears a flag and 0 leaves it, as for CONFLAG.
            evflag_ &= ~(value & kEventBits);
            break;
        case kConen:
            conen_ = value & 0xF;
            break;
        case kConflag:
            conflag_ &= ~(value & kConflagBits);
            break;
        default:
            return false;
        }
    }
    // The BUSERR bits tell the last bus error only.
    if (busErrors != 0)
        conflag_ = (conflag_ & ~(kBusErrL | kBusErrL << 1)) | busErrors;
    // An enable or a cleared flag may change the interrupt, and a new setting may bring the next
    // tick forward or make it needless.
    updateIrq();
    reschedule();
    return true;
}

// As two lists: a pair has padding.
void Sct::History::state(StateIo &io) {
    std::vector<uint64_t> cycles;
    std::vector<uint32_t> values;
    for (const auto &[cycle, value] : changes) {
        cycles.push_back(cycle);
        values.push_back(value);
    }
    io(cycles, values);
    if (!io.loading())
        return;
    // Checked before the old list is dropped. An empty history is refused because at() and set()
    // rely on there being an entry.
    if (cycles.size() != values.size() || cycles.empty())
        throw StateError("the snapshot's SCT history is damaged");
    changes.clear();
    for (size_t i = 0; i < cycles.size(); ++i)
        changes.emplace_back(cycles[i], values[i]);
}

// Saving and loading share this one order of fields, so a change to it changes the snapshot's
// layout. Loading tick_ schedules or cancels it, which makes a reschedule() unnecessary, and
// output_ is not called for the restored outputs.
void Sct::state(StateIo &io) {
    io.section("sct");
    io(irq, tick_, config_, limit_, haltMask_, stopMask_, startMask_, regmode_, outputs_);
    io(dirctrl_, res_, even_, evflag_, conen_, conflag_, match_, reload_, cap_, capctrl_);
    io(evState_, evCtrl_, outSet_, outClr_, inputs_, outputHistory_, clocked_, pausedAt_);
    io(lastTick_);
    for (Counter &k : counter_)
        io(k.halt, k.stop, k.down, k.bidir, k.pre, k.value, k.base, k.state, k.force);
}

} // namespace lpc810sim
