#include "syscon.h"

#include <cstdio>

namespace lpc810sim {

namespace {

struct SysconRegister {
    uint32_t offset;
    const char *name;
    uint32_t reset;
    bool modelled; // false: stored and read back, but without effect in the model
};

constexpr SysconRegister kRegisters[] = {
    {0x000, "SYSMEMREMAP", 0x2, false},
    {Syscon::kPresetCtrl, "PRESETCTRL", 0x1FFF, true},
    {Syscon::kPllCtrl, "SYSPLLCTRL", 0, true},
    {Syscon::kPllStat, "SYSPLLSTAT", 0, true},
    {0x020, "SYSOSCCTRL", 0, false},
    {Syscon::kWdtOscCtrl, "WDTOSCCTRL", 0xA0, true},
    {0x030, "SYSRSTSTAT", 0x1, false},
    {Syscon::kPllClkSel, "SYSPLLCLKSEL", 0, true},
    {Syscon::kPllClkUen, "SYSPLLCLKUEN", 0, true},
    {Syscon::kMainClkSel, "MAINCLKSEL", 0, true},
    {Syscon::kMainClkUen, "MAINCLKUEN", 0, true},
    {Syscon::kAhbClkDiv, "SYSAHBCLKDIV", 1, true},
    {Syscon::kAhbClkCtrl, "SYSAHBCLKCTRL", 0xDF, true},
    {Syscon::kUartClkDiv, "UARTCLKDIV", 0, true},
    {0x0E0, "CLKOUTSEL", 0, false},
    {0x0E4, "CLKOUTUEN", 0, false},
    {0x0E8, "CLKOUTDIV", 0, false},
    {Syscon::kFrgDiv, "UARTFRGDIV", 0, true},
    {Syscon::kFrgMult, "UARTFRGMULT", 0, true},
    {0x0FC, "EXTTRACECMD", 0, false},
    {0x100, "PIOPORCAP0", 0, false},
    {0x134, "IOCONCLKDIV6", 0, false},
    {0x138, "IOCONCLKDIV5", 0, false},
    {0x13C, "IOCONCLKDIV4", 0, false},
    {0x140, "IOCONCLKDIV3", 0, false},
    {0x144, "IOCONCLKDIV2", 0, false},
    {0x148, "IOCONCLKDIV1", 0, false},
    {0x14C, "IOCONCLKDIV0", 0, false},
    {0x150, "BODCTRL", 0, false},
    {0x154, "SYSTCKCAL", 0, false},
    {0x170, "IRQLATENCY", 0x10, false},
    {0x174, "NMISRC", 0, false},
    {0x178, "PINTSEL0", 0, false},
    {0x17C, "PINTSEL1", 0, false},
    {0x180, "PINTSEL2", 0, false},
    {0x184, "PINTSEL3", 0, false},
    {0x188, "PINTSEL4", 0, false},
    {0x18C, "PINTSEL5", 0, false},
    {0x190, "PINTSEL6", 0, false},
    {0x194, "PINTSEL7", 0, false},
    {0x204, "STARTERP0", 0, false},
    {0x214, "STARTERP1", 0, false},
    {0x230, "PDSLEEPCFG", 0xFFFF, false},
    {0x234, "PDAWAKECFG", 0xEDF0, false},
    {Syscon::kPdRunCfg, "PDRUNCFG", 0xEDF0, true},
    {0x3F8, "DEVICE_ID", 0x8100, true}, // LPC810M021FN8
};

const SysconRegister *find(uint32_t offset) {
    for (const SysconRegister &r : kRegisters)
        if (r.offset == offset)
            return &r;
    return nullptr;
}

// Watchdog oscillator FREQSEL table, in Hz.
constexpr uint32_t kWdtOscHz[16] = {0,       500000,  800000,  1100000, 1400000, 1600000,
                                    1800000, 2000000, 2200000, 2400000, 2600000, 2700000,
                                    2900000, 3100000, 3200000, 3400000};

} // namespace

Syscon::Syscon(Scheduler &scheduler, Notes &notes, Hooks hooks)
    : scheduler_(scheduler), notes_(notes), hooks_(std::move(hooks)),
      lock_(scheduler, [this](uint64_t) { pllLocked_ = true; }) {
    reset();
}

void Syscon::reset() {
    regs_.fill(0);
    for (const SysconRegister &r : kRegisters)
        regs_[r.offset / 4] = r.reset;
    pllClkSel_ = 0;
    mainClkSel_ = 0;
    pllLocked_ = false;
    lock_.cancel();
}

std::string Syscon::registerName(uint32_t offset) const {
    const SysconRegister *r = find(offset & ~3u);
    return std::string("SYSCON.") + (r ? r->name : "?");
}

bool Syscon::read(uint32_t offset, unsigned, uint32_t &value) {
    if (find(offset) == nullptr)
        return false;
    value = offset == kPllStat ? uint32_t(pllLocked_) : reg(offset);
    return true;
}

bool Syscon::write(uint32_t offset, unsigned, uint32_t value) {
    const SysconRegister *r = find(offset);
    if (r == nullptr)
        return false;
    if (offset == kPllStat || offset == 0x100 || offset == 0x3F8)
        return true; // read-only
    if (!r->modelled)
        notes_.once(std::string("SYSCON.") + r->name + " is stored but has no effect in the model");
    uint32_t old = reg(offset);
    regs_[offset / 4] = value;
    switch (offset) {
    case kPresetCtrl:
        for (unsigned bit = 0; bit < 13; ++bit)
            if (((old & ~value) >> bit) & 1 && hooks_.resetLine)
                hooks_.resetLine(bit);
        break;
    case kPllCtrl:
        pllChanged(reg(kPdRunCfg));
        break;
    case kPdRunCfg:
        pllChanged(old);
        break;
    case kPllClkUen:
        if (value & 1) {
            pllClkSel_ = reg(kPllClkSel) & 3;
            if (pllClkSel_ != 0)
                notes_.once("no clock on the system PLL input: only the IRC runs on the LPC810");
        }
        break;
    case kMainClkUen:
        if (value & 1)
            mainClkSel_ = reg(kMainClkSel) & 3;
        break;
    default:
        break;
    }
    if (offset == kPllCtrl || offset == kPdRunCfg || offset == kPllClkUen ||
        offset == kMainClkUen || offset == kAhbClkDiv || offset == kUartClkDiv ||
        offset == kFrgDiv || offset == kFrgMult || offset == kWdtOscCtrl || offset == kAhbClkCtrl) {
        if (hooks_.clockChanged)
            hooks_.clockChanged();
    }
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
    case 2: {
        if (reg(kPdRunCfg) & kPdRunWdtOsc)
            return 0;
        uint32_t ctrl = reg(kWdtOscCtrl);
        return kWdtOscHz[(ctrl >> 5) & 0xF] / (2 * ((ctrl & 0x1F) + 1));
    }
    default:
        return pllOutHz();
    }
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
