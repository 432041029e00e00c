#include "syscon.h"

#include <cstdio>

namespace lpc810sim {

namespace {

// Reset values as on the LPC81x.
constexpr Register kRegisters[] = {
    // Sources give 0 and 2: 0 maps the boot ROM's vectors, where the core starts after reset,
    // and the boot ROM hands over to the image with 2 (flash). The boot ROM does not run here,
    // so the image starts with 2, as it does on the chip.
    {Syscon::kMemRemap, "SYSMEMREMAP", 0, Syscon::kMapFlash},
    {Syscon::kPresetCtrl, "PRESETCTRL", 0, 0x1FFF},
    {Syscon::kPllCtrl, "SYSPLLCTRL", kCoreClock},
    {Syscon::kPllStat, "SYSPLLSTAT", kReadOnly},
    {0x020, "SYSOSCCTRL", kUnmodelled},
    // Sources give 0xA0 and 0; 0xA0 (2.1 MHz / 2) is a frequency the oscillator can run at,
    // where FREQSEL 0 is none.
    {Syscon::kWdtOscCtrl, "WDTOSCCTRL", kCoreClock, 0xA0},
    {Syscon::kRstStat, "SYSRSTSTAT", 0, Syscon::kRstPor},
    {Syscon::kPllClkSel, "SYSPLLCLKSEL"},
    {Syscon::kPllClkUen, "SYSPLLCLKUEN", kCoreClock},
    {Syscon::kMainClkSel, "MAINCLKSEL"},
    {Syscon::kMainClkUen, "MAINCLKUEN", kCoreClock},
    {Syscon::kAhbClkDiv, "SYSAHBCLKDIV", kCoreClock, 1},
    {Syscon::kAhbClkCtrl, "SYSAHBCLKCTRL", 0, 0xDF}, // bit 0 (SYS) always reads 1
    {Syscon::kUartClkDiv, "UARTCLKDIV"},
    {0x0E0, "CLKOUTSEL", kUnmodelled},
    {0x0E4, "CLKOUTUEN", kUnmodelled},
    {0x0E8, "CLKOUTDIV", kUnmodelled},
    {Syscon::kFrgDiv, "UARTFRGDIV"},
    {Syscon::kFrgMult, "UARTFRGMULT"},
    {0x0FC, "EXTTRACECMD", kUnmodelled},
    {0x100, "PIOPORCAP0", kReadOnly | kUnmodelled},
    {0x134, "IOCONCLKDIV6"},
    {0x138, "IOCONCLKDIV5"},
    {0x13C, "IOCONCLKDIV4"},
    {0x140, "IOCONCLKDIV3"},
    {0x144, "IOCONCLKDIV2"},
    {0x148, "IOCONCLKDIV1"},
    {0x14C, "IOCONCLKDIV0"},
    {0x150, "BODCTRL", kUnmodelled},
    {Syscon::kSysTckCal, "SYSTCKCAL"},
    // The minimum number of cycles from an interrupt request to its handler (sim/core/timing.h).
    {Syscon::kIrqLatency, "IRQLATENCY", 0, 0x10},
    {Syscon::kNmiSrc, "NMISRC", kUnmodelled},
    {Syscon::kPintSel, "PINTSEL", 0, 0, 8},
    {Syscon::kStartErP0, "STARTERP0"},
    {Syscon::kStartErP1, "STARTERP1"},
    {Syscon::kPdSleepCfg, "PDSLEEPCFG", 0, 0xFFFF},
    // Sources give 0xEDF0 and 0xEDF8; 0xEDF0 is PDRUNCFG's own reset value, so that a wake-up
    // without set-up brings the analog blocks back as they were after reset (BOD on).
    {Syscon::kPdAwakeCfg, "PDAWAKECFG", 0, 0xEDF0},
    {Syscon::kPdRunCfg, "PDRUNCFG", kCoreClock, 0xEDF0},
    {0x3F8, "DEVICE_ID", kReadOnly, 0x8100}, // LPC810M021FN8
};

// Watchdog oscillator FREQSEL table (its analog output before DIVSEL), in Hz; 0 is not a
// frequency.
constexpr uint32_t kWdtOscHz[16] = {0,       600000,  1050000, 1400000, 1750000, 2100000,
                                    2400000, 2700000, 3000000, 3250000, 3500000, 3750000,
                                    4000000, 4200000, 4400000, 4600000};

} // namespace

Syscon::Syscon(Scheduler &scheduler, Notes &notes, Hooks hooks)
    : Peripheral("SYSCON", kRegisters), scheduler_(scheduler), notes_(notes),
      hooks_(std::move(hooks)), lock_(scheduler, [this](uint64_t) { pllLocked_ = true; }) {
    reset();
}

// SYSRSTSTAT keeps what the earlier resets set in it until it is cleared.
void Syscon::reset() {
    uint32_t rstStat = reg(kRstStat);
    regs_.fill(0);
    for (const Register &r : kRegisters)
        for (unsigned i = 0; i < r.count; ++i)
            regs_[r.offset / 4 + i] = r.reset;
    if (poweredOn_)
        regs_[kRstStat / 4] = rstStat;
    poweredOn_ = true;
    pllClkSel_ = 0;
    mainClkSel_ = 0;
    pllLocked_ = false;
    wdtOscLocked_ = false;
    lock_.cancel();
}

// A power-on reset (and the wake-up from deep power-down, which powers the core domain up
// afresh) leaves only its own bit.
void Syscon::recordReset(uint32_t cause) {
    regs_[kRstStat / 4] = cause == kRstPor ? cause : reg(kRstStat) | cause;
}

void Syscon::lockWdtOsc(bool locked) {
    wdtOscLocked_ = locked;
    if (locked)
        regs_[kPdRunCfg / 4] &= ~kPdRunWdtOsc;
}

bool Syscon::read(uint32_t offset, unsigned, uint32_t &value) {
    if (find(offset) == nullptr)
        return false;
    value = offset == kPllStat ? uint32_t(pllLocked_) : reg(offset);
    return true;
}

bool Syscon::write(uint32_t offset, unsigned, uint32_t value) {
    const Register *r = find(offset);
    if (r == nullptr)
        return false;
    if (r->has(kReadOnly))
        return true;
    if (r->has(kUnmodelled))
        notes_.once(registerName(offset) + " is stored but has no effect in the model");
    uint32_t old = reg(offset);
    if (offset == kRstStat)
        value = old & ~value;
    else if (offset == kAhbClkCtrl)
        value |= 1u << kGateSys;
    else if (offset == kMemRemap)
        value &= kMapMask;
    else if (offset == kPdRunCfg && wdtOscLocked_) // WWDT MOD.LOCK keeps the oscillator on
        value &= ~kPdRunWdtOsc;
    regs_[offset / 4] = value;
    switch (offset) {
    case kPresetCtrl:
        for (unsigned line = 0; line < kResetLines; ++line)
            if (((old & ~value) >> line) & 1 && hooks_.resetLine)
                hooks_.resetLine(line);
        break;
    case kAhbClkCtrl:
        for (unsigned gate = 0; gate < 32; ++gate)
            if (((old ^ value) >> gate) & 1 && hooks_.gate)
                hooks_.gate(gate, (value >> gate) & 1);
        break;
    case kMemRemap:
        if (value == kMapReserved)
            notes_.once("SYSMEMREMAP MAP 3 is reserved: the vectors stay in flash");
        if (hooks_.remap)
            hooks_.remap();
        break;
    case kPllCtrl:
        pllChanged(reg(kPdRunCfg));
        break;
    case kPdRunCfg:
        pllChanged(old);
        break;
    // An update enable takes the selection over when it goes from 0 to 1: a 1 written over a 1
    // changes nothing (the documented sequence writes 0, then 1).
    case kPllClkUen:
        if ((value & 1) && !(old & 1)) {
            pllClkSel_ = reg(kPllClkSel) & 3;
            if (pllClkSel_ != 0)
                notes_.once("no clock on the system PLL input: only the IRC runs on the LPC810");
        }
        break;
    case kMainClkUen:
        if ((value & 1) && !(old & 1))
            mainClkSel_ = reg(kMainClkSel) & 3;
        break;
    case kIrqLatency:
        if (hooks_.irqLatency)
            hooks_.irqLatency();
        break;
    default:
        if (offset - kPintSel < 0x20 && hooks_.pinSelect)
            hooks_.pinSelect();
        break;
    }
    if (r->has(kCoreClock) && hooks_.coreClockChanged)
        hooks_.coreClockChanged();
    return true;
}

// The PLL loses lock when it is powered down or reprogrammed, and locks a fixed time after it
// has been powered up or reprogrammed while on.
void Syscon::pllChanged(uint32_t oldPdRun) {
    bool wasOn = !(oldPdRun & kPdRunPll);
    bool on = !(reg(kPdRunCfg) & kPdRunPll);
    if (!on) {
        pllLocked_ = false;
        lock_.cancel();
        return;
    }
    if (wasOn && lock_.pending())
        return;
    pllLocked_ = false;
    uint32_t hz = coreHz();
    uint64_t cycles = hz == 0 ? 1 : uint64_t(kPllLockSeconds * hz + 0.5);
    lock_.schedule(scheduler_.now() + cycles);
}

// The IRC needs both its oscillator and its output powered.
uint32_t Syscon::ircHz() const {
    return reg(kPdRunCfg) & kPdRunIrc ? 0 : kIrcHz;
}

uint32_t Syscon::pllInHz() const {
    return pllClkSel_ == 0 ? ircHz() : 0;
}

uint32_t Syscon::pllOutHz() const {
    if (reg(kPdRunCfg) & kPdRunPll)
        return 0;
    uint32_t m = (reg(kPllCtrl) & 0x1F) + 1;
    uint32_t p = 1u << ((reg(kPllCtrl) >> 5) & 3);
    uint64_t out = uint64_t(pllInHz()) * m;
    uint64_t cco = out * 2 * p;
    if (out != 0 && (cco < 156000000 || cco > 320000000)) {
        char text[96];
        std::snprintf(text, sizeof text, "PLL oscillator at %llu MHz, outside 156 to 320 MHz",
                      (unsigned long long)(cco / 1000000));
        notes_.once(text);
    }
    return out > 0xFFFFFFFFu ? 0 : uint32_t(out);
}

uint32_t Syscon::mainHz() const {
    switch (mainClkSel_) {
    case 0:
        return ircHz();
    case 1:
        return pllInHz();
    case 2:
        return wdtOscHz();
    default:
        return pllOutHz();
    }
}

// STARTERP0 bit n: pin interrupt n (IRQ 24 + n); STARTERP1 bit n: IRQ n, for those that have
// one (SPI0, SPI1, the USARTs, I2C, WWDT, BOD, WKT).
uint32_t Syscon::wakeIrqs() const {
    constexpr uint32_t kStartErP1Irqs = 0xB13B;
    return (reg(kStartErP0) & 0xFF) << 24 | (reg(kStartErP1) & kStartErP1Irqs);
}

void Syscon::wake() {
    write(kPdRunCfg, 4, reg(kPdAwakeCfg));
}

std::array<unsigned, 8> Syscon::pinSelect() const {
    std::array<unsigned, 8> pins{};
    for (unsigned n = 0; n < pins.size(); ++n)
        pins[n] = reg(kPintSel + 4 * n) & 0x3F;
    return pins;
}

uint32_t Syscon::wdtOscHz(bool asleep) const {
    if (!wdtOscLocked_ && (reg(asleep ? kPdSleepCfg : kPdRunCfg) & kPdRunWdtOsc))
        return 0;
    uint32_t ctrl = reg(kWdtOscCtrl);
    return kWdtOscHz[(ctrl >> 5) & 0xF] / (2 * ((ctrl & 0x1F) + 1));
}

uint32_t Syscon::coreHz() const {
    uint32_t div = reg(kAhbClkDiv) & 0xFF;
    return div == 0 ? 0 : mainHz() / div;
}

double Syscon::frgPeriodCycles() const {
    uint32_t uartDiv = reg(kUartClkDiv) & 0xFF;
    uint32_t ahbDiv = reg(kAhbClkDiv) & 0xFF;
    if (uartDiv == 0 || ahbDiv == 0)
        return 0;
    double frg = 1.0 + double(reg(kFrgMult) & 0xFF) / double((reg(kFrgDiv) & 0xFF) + 1);
    return double(uartDiv) * frg / double(ahbDiv);
}

} // namespace lpc810sim
