#pragma once

#include "peripheral.h"
#include "scheduler.h"

#include <array>

namespace lpc810sim {

// System configuration: the clock tree (12 MHz IRC, system PLL, watchdog oscillator, main clock,
// core and UART clock dividers), the peripheral clock gates and reset lines, the power-down
// configuration. Reset values are those of the LPC81x.
class Syscon : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40048000;
    static constexpr uint32_t kIrcHz = 12000000;
    // Time from powering the PLL up (or changing its setting) until SYSPLLSTAT reports lock.
    static constexpr double kPllLockSeconds = 100e-6;

    struct Hooks {
        std::function<void()> clockChanged;          // a clock, its divider or its gate changed
        std::function<void(unsigned bit)> resetLine; // a PRESETCTRL bit went to 0
    };

    Syscon(Scheduler &scheduler, Notes &notes, Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    std::string registerName(uint32_t offset) const override;
    bool readIsStable(uint32_t) const override { return true; }
    void reset() override;

    bool clocked(unsigned bit) const { return (reg(kAhbClkCtrl) >> bit) & 1; }
    bool released(unsigned bit) const { return (reg(kPresetCtrl) >> bit) & 1; }

    uint32_t mainHz() const;
    // 0 when the main clock stands or SYSAHBCLKDIV is 0.
    uint32_t coreHz() const;
    // Period of the fractional rate generator's output in core cycles; 0 when the UART clock is
    // off (UARTCLKDIV 0). The divider is modelled as ideal, without the jitter of the pulses it
    // swallows.
    double frgPeriodCycles() const;

    static constexpr uint32_t kPresetCtrl = 0x004, kPllCtrl = 0x008, kPllStat = 0x00C,
                              kWdtOscCtrl = 0x024, kPllClkSel = 0x040, kPllClkUen = 0x044,
                              kMainClkSel = 0x070, kMainClkUen = 0x074, kAhbClkDiv = 0x078,
                              kAhbClkCtrl = 0x080, kUartClkDiv = 0x094, kFrgDiv = 0x0F0,
                              kFrgMult = 0x0F4, kPdRunCfg = 0x238;
    static constexpr uint32_t kPdRunPll = 1u << 7, kPdRunWdtOsc = 1u << 6, kPdRunIrc = 0x3;

  private:
    uint32_t reg(uint32_t offset) const { return regs_[offset / 4]; }
    uint32_t ircHz() const;
    uint32_t pllInHz() const;
    uint32_t pllOutHz() const;
    void pllChanged(uint32_t oldPdRun);

    Scheduler &scheduler_;
    Notes &notes_;
    Hooks hooks_;
    Event lock_;
    std::array<uint32_t, 0x400 / 4> regs_{};
    uint32_t pllClkSel_ = 0;  // selection taken over by SYSPLLCLKUEN
    uint32_t mainClkSel_ = 0; // selection taken over by MAINCLKUEN
    bool pllLocked_ = false;
};

} // namespace lpc810sim
