#include "scs.h"

#include "exceptions.h"

#include <cstdio>

namespace armv6m {

namespace {

constexpr uint64_t kNever = Scs::kNoEvent;

// SysTick SYST_CSR
constexpr uint32_t kEnable = 1u << 0;
constexpr uint32_t kTickInt = 1u << 1;
constexpr uint32_t kClkSource = 1u << 2;
constexpr uint32_t kCountFlag = 1u << 16;
// ICSR
constexpr uint32_t kNmiPendSet = 1u << 31;
constexpr uint32_t kPendSvSet = 1u << 28;
constexpr uint32_t kPendSvClr = 1u << 27;
constexpr uint32_t kPendStSet = 1u << 26;
constexpr uint32_t kPendStClr = 1u << 25;
constexpr uint32_t kIsrPending = 1u << 22;
// AIRCR
constexpr uint32_t kVectKey = 0x05FA0000;
constexpr uint32_t kVectKeyStat = 0xFA050000;
constexpr uint32_t kSysResetReq = 1u << 2;

constexpr uint32_t kCpuid = 0x410CC601; // Cortex-M0+ r0p1
constexpr uint32_t kCcr = 0x208;        // STKALIGN and UNALIGN_TRP, read-only on ARMv6-M
constexpr uint32_t kVtorMask = 0xFFFFFF80;

// CLKSOURCE = 0 selects the core's reference clock. The LPC81x texts found do not say what the
// chip wires to it; NXP's other Cortex-M0 parts with this SYSCON document the system clock divided
// by 2 there, and the LPC81x has no SysTick clock divider of its own, so the reference ticks every
// second core cycle, its divider starting with the counter.
constexpr uint64_t kReferenceDivider = 2;

uint64_t cyclesPerTick(const Core::SysTick &t) {
    return t.ctrl & kClkSource ? 1 : kReferenceDivider;
}

uint32_t sysTickValue(const Core::SysTick &t, uint64_t now) {
    if (!(t.ctrl & kEnable) || t.wrap == kNever) {
        return t.value;
    }
    uint64_t d = cyclesPerTick(t);
    uint64_t ticksLeft = (t.wrap - now + d - 1) / d;
    return ticksLeft == uint64_t(t.reload) + 1 ? 0 : uint32_t(ticksLeft);
}

// The counter counts down from t.value (from RELOAD when it is 0) a tick after `now`; at 0 with
// a RELOAD of 0 it stands, and never counts from 1 to 0.
void startSysTick(Core::SysTick &t, uint64_t now) {
    if (t.value == 0 && t.reload == 0) {
        t.wrap = kNever;
        return;
    }
    uint64_t ticks = t.value == 0 ? uint64_t(t.reload) + 1 : t.value;
    t.wrap = now + ticks * cyclesPerTick(t);
}

// A byte or halfword access: a bus error, reported once per instruction that makes it.
bool subword(Bus &bus, uint32_t pc, uint32_t address, unsigned size, bool write) {
    uint32_t offset = address & 0xFFF;
    char name[24] = "";
    if (offset >= 0x400 && offset < 0x420) {
        std::snprintf(name, sizeof name, " (NVIC_IPR%u)", (offset - 0x400) / 4);
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s %s 0x%08X%s by the instruction at 0x%08X: the System Control Space takes "
                  "word accesses only, so it faults",
                  size == 1 ? "byte" : "halfword", write ? "write to" : "read of", address, name,
                  pc);
    bus.note(text);
    return false;
}

} // namespace

void Scs::updateSysTick(Core &c) {
    Core::SysTick &t = c.sysTick_;
    if (!(t.ctrl & kEnable) || c.cycles_ < t.wrap) {
        return;
    }
    t.countFlag = true;
    if (t.ctrl & kTickInt) {
        c.pendingCore_ |= 1ull << kSysTick;
        c.attention();
    }
    if (t.reload == 0) { // a reload of 0 stops the counter at its next wrap
        t.value = 0;
        t.wrap = kNever;
        return;
    }
    uint64_t period = (uint64_t(t.reload) + 1) * cyclesPerTick(t);
    t.wrap += ((c.cycles_ - t.wrap) / period + 1) * period;
}

uint64_t Scs::nextSysTickEvent(const Core &c) {
    const Core::SysTick &t = c.sysTick_;
    return (t.ctrl & kEnable) && (t.ctrl & kTickInt) ? t.wrap : kNever;
}

bool Scs::peek(Core &c, uint32_t address, unsigned size, uint32_t &value) {
    if (size != 4) {
        return false;
    }
    updateSysTick(c);
    bool countFlag = c.sysTick_.countFlag;
    bool ok = read(c, address, size, value);
    c.sysTick_.countFlag = countFlag;
    return ok;
}

bool Scs::read(Core &c, uint32_t address, unsigned size, uint32_t &value) {
    if (size != 4) {
        return subword(c.bus_, c.r_[15], address, size, false);
    }
    uint32_t offset = address & 0xFFF;
    if (offset >= 0x400 && offset < 0x420) {
        value = 0;
        for (unsigned i = 0; i < 4; ++i) {
            value |= uint32_t(c.priority_[kIrq0 + offset - 0x400 + i]) << (8 * i);
        }
        return true;
    }
    switch (offset) {
    case 0x010:
        updateSysTick(c);
        value = c.sysTick_.ctrl | (c.sysTick_.countFlag ? kCountFlag : 0);
        c.sysTick_.countFlag = false;
        return true;
    case 0x014:
        value = c.sysTick_.reload;
        return true;
    case 0x018: // the counter may have wrapped since anything last brought it up to date
        updateSysTick(c);
        value = sysTickValue(c.sysTick_, c.cycles_);
        return true;
    case 0x01C: { // SYST_CALIB: NOREF in bit 31, SKEW in bit 30, TENMS in bits 23:0
        uint32_t in = c.bus_.sysTickCalibration();
        value = (in >> 25 & 1) << 31 | (in >> 24 & 1) << 30 | (in & 0xFFFFFF);
        return true;
    }
    case 0x100:
    case 0x180:
        value = c.iser_;
        return true;
    case 0x200:
    case 0x280:
        value = Exceptions::pendingIrqs(c);
        return true;
    case 0xD00:
        value = kCpuid;
        return true;
    case 0xD04: {
        updateSysTick(c);
        int prio;
        unsigned vectPending = Exceptions::highestPending(c, prio);
        uint64_t pend = Exceptions::pending(c);
        value = c.ipsr_ | vectPending << 12 | (pend >> kIrq0 ? kIsrPending : 0) |
                (pend & (1ull << kNmi) ? kNmiPendSet : 0) |
                (pend & (1ull << kPendSv) ? kPendSvSet : 0) |
                (pend & (1ull << kSysTick) ? kPendStSet : 0);
        return true;
    }
    case 0xD08:
        value = c.vtor_;
        return true;
    case 0xD0C:
        value = kVectKeyStat;
        return true;
    case 0xD10:
        value = c.scr_;
        return true;
    case 0xD14:
        value = kCcr;
        return true;
    case 0xD1C:
        value = uint32_t(c.priority_[kSvCall] & 0xC0) << 24;
        return true;
    case 0xD20:
        value = uint32_t(c.priority_[kPendSv] & 0xC0) << 16 | uint32_t(c.priority_[kSysTick] & 0xC0)
                                                                  << 24;
        return true;
    default:
        return false;
    }
}

bool Scs::write(Core &c, uint32_t address, unsigned size, uint32_t value) {
    if (size != 4) {
        return subword(c.bus_, c.r_[15], address, size, true);
    }
    uint32_t offset = address & 0xFFF;
    c.attention(); // most of these change what may be taken next
    if (offset >= 0x400 && offset < 0x420) {
        for (unsigned i = 0; i < 4; ++i) {
            c.priority_[kIrq0 + offset - 0x400 + i] = uint8_t(value >> (8 * i)) & 0xC0;
        }
        return true;
    }
    Core::SysTick &t = c.sysTick_;
    switch (offset) {
    case 0x010: {
        updateSysTick(c);
        bool wasOn = t.ctrl & kEnable;
        bool on = value & kEnable;
        bool newSource = ((t.ctrl ^ value) & kClkSource) != 0;
        if (wasOn && (!on || newSource)) {
            t.value = sysTickValue(t, c.cycles_);
        }
        t.ctrl = value & (kEnable | kTickInt | kClkSource);
        if (on && (!wasOn || newSource)) { // a new source goes on from the value reached
            startSysTick(t, c.cycles_);
        }
        return true;
    }
    case 0x014:
        updateSysTick(c);
        t.reload = value & 0xFFFFFF;
        if ((t.ctrl & kEnable) && t.wrap == kNever && t.reload != 0) {
            startSysTick(t, c.cycles_); // a counter standing at 0 reloads at its next tick
        }
        return true;
    case 0x018: // any write clears the counter and COUNTFLAG
        t.value = 0;
        t.countFlag = false;
        if (t.ctrl & kEnable) {
            startSysTick(t, c.cycles_);
        }
        return true;
    case 0x01C:
        return true;
    case 0x100:
        c.iser_ |= value;
        return true;
    case 0x180:
        c.iser_ &= ~value;
        return true;
    case 0x200:
        if ((value & ~Exceptions::pendingIrqs(c)) && (c.scr_ & Exceptions::kSevOnPend)) {
            c.event_ = true;
        }
        c.ispr_ |= value;
        return true;
    case 0x280:
        c.ispr_ &= ~value;
        return true;
    case 0xD00:
        return true;
    case 0xD04:
        if (value & kNmiPendSet) {
            c.pendingCore_ |= 1ull << kNmi;
        }
        if (value & kPendSvSet) {
            c.pendingCore_ |= 1ull << kPendSv;
        } else if (value & kPendSvClr) {
            c.pendingCore_ &= ~(1ull << kPendSv);
        }
        if (value & kPendStSet) {
            c.pendingCore_ |= 1ull << kSysTick;
        } else if (value & kPendStClr) {
            c.pendingCore_ &= ~(1ull << kSysTick);
        }
        return true;
    case 0xD08:
        c.vtor_ = value & kVtorMask;
        return true;
    case 0xD0C:
        if ((value & 0xFFFF0000) == kVectKey && (value & kSysResetReq)) {
            c.bus_.resetRequest();
        }
        return true;
    case 0xD10:
        c.scr_ = value & 0x16;
        return true;
    case 0xD14:
        return true;
    case 0xD1C:
        c.priority_[kSvCall] = uint8_t(value >> 24) & 0xC0;
        return true;
    case 0xD20:
        c.priority_[kPendSv] = uint8_t(value >> 16) & 0xC0;
        c.priority_[kSysTick] = uint8_t(value >> 24) & 0xC0;
        return true;
    default:
        return false;
    }
}

} // namespace armv6m
