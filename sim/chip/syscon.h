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

    // SYSAHBCLKCTRL bits: the clock gate of each block (1 = clocked).
    enum Gate : unsigned {
        kGateSys = 0, // read-only 1
        kGateRom = 1,
        kGateFlashReg = 3,
        kGateI2c = 5,
        kGateGpio = 6,
        kGateSwm = 7,
        kGateSct = 8,
        kGateWkt = 9,
        kGateMrt = 10,
        kGateSpi0 = 11,
        kGateSpi1 = 12,
        kGateCrc = 13,
        kGateUart0 = 14,
        kGateUart1 = 15,
        kGateUart2 = 16,
        kGateWwdt = 17,
        kGateIocon = 18,
        kGateAcmp = 19,
    };
    // PRESETCTRL bits: the reset line of each block (0 = held in reset).
    enum ResetLine : unsigned {
        kResetSpi0 = 0,
        kResetSpi1 = 1,
        kResetUartFrg = 2,
        kResetUart0 = 3,
        kResetUart1 = 4,
        kResetUart2 = 5,
        kResetI2c = 6,
        kResetMrt = 7,
        kResetSct = 8,
        kResetWkt = 9,
        kResetGpio = 10,
        kResetFlash = 11,
        kResetAcmp = 12,
        kResetLines = 13,
    };

    struct Hooks {
        std::function<void()> coreClockChanged;           // a write that may change the rate
        std::function<void(unsigned gate, bool on)> gate; // a SYSAHBCLKCTRL bit changed
        std::function<void(unsigned line)> resetLine;     // a PRESETCTRL bit went to 0
        std::function<void()> pinSelect;                  // a PINTSELn changed
        std::function<void()> remap;                      // SYSMEMREMAP was written
        std::function<void()> irqLatency;                 // IRQLATENCY written
    };

    // SYSMEMREMAP MAP: what the core sees in the vector table area at address 0.
    enum Map : uint32_t { kMapBootRom = 0, kMapSram = 1, kMapFlash = 2, kMapReserved = 3 };
    Map map() const { return Map(reg(kMemRemap) & kMapMask); }

    Syscon(Scheduler &scheduler, Notes &notes, Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    bool clocked(unsigned gate) const { return (reg(kAhbClkCtrl) >> gate) & 1; }
    bool released(unsigned line) const { return (reg(kPresetCtrl) >> line) & 1; }

    uint32_t mainHz() const;
    // IOCONCLKDIVn (n = 0 to 6): the main clock cycles of one filter clock period, 0 for none.
    uint32_t filterDivider(unsigned n) const { return reg(kIoconClkDiv0 - 4 * n) & 0xFF; }
    uint32_t ahbDivider() const { return reg(kAhbClkDiv) & 0xFF; }
    // IRQLATENCY: the core's floor on interrupt latency, in system clock cycles.
    uint32_t irqLatency() const { return reg(kIrqLatency) & 0xFF; }
    // PDRUNCFG powers the analog comparator (bit 15 clear).
    bool acmpPowered() const { return !(reg(kPdRunCfg) & (1u << 15)); }
    // NMISRC: whether NMIEN routes a device interrupt to NMI, and its number in `irq`.
    bool nmiSource(unsigned &irq) const {
        irq = reg(kNmiSrc) & 0x1F;
        return reg(kNmiSrc) >> 31;
    }
    // PINTSEL0-7: the pin of each pin interrupt input.
    std::array<unsigned, 8> pinSelect() const;
    // The watchdog oscillator after its divider, 0 while PDRUNCFG (or, `asleep` in deep-sleep
    // or power-down, PDSLEEPCFG) has it powered down.
    uint32_t wdtOscHz(bool asleep = false) const;
    // The interrupts that STARTERP0/1 let wake the chip from deep-sleep and power-down, bit n
    // for IRQ n.
    uint32_t wakeIrqs() const;
    // Waking from deep-sleep or power-down: PDAWAKECFG becomes PDRUNCFG.
    void wake();
    // SYSRSTSTAT bits: what caused the resets since it was last cleared.
    enum ResetCause : uint32_t { kRstPor = 1, kRstExt = 2, kRstWdt = 4, kRstBod = 8, kRstSys = 16 };
    void recordReset(uint32_t cause);
    // While the watchdog's LOCK is set, PDRUNCFG keeps the watchdog oscillator powered.
    void lockWdtOsc(bool locked);
    // SYSTCKCAL drives the core's SysTick calibration inputs (SYST_CALIB): bits 25:0.
    uint32_t sysTickCalibration() const { return reg(kSysTckCal) & 0x3FFFFFF; }
    // 0 when the main clock stands or SYSAHBCLKDIV is 0.
    uint32_t coreHz() const;
    // Period of the fractional rate generator's output in core cycles; 0 when the UART clock is
    // off (UARTCLKDIV 0). The divider is modelled as ideal, without the jitter of the pulses it
    // swallows.
    double frgPeriodCycles() const;

    static constexpr uint32_t kMemRemap = 0x000, kPresetCtrl = 0x004, kPllCtrl = 0x008,
                              kPllStat = 0x00C, kWdtOscCtrl = 0x024, kRstStat = 0x030,
                              kPllClkSel = 0x040, kPllClkUen = 0x044, kMainClkSel = 0x070,
                              kMainClkUen = 0x074, kAhbClkDiv = 0x078, kAhbClkCtrl = 0x080,
                              kUartClkDiv = 0x094, kFrgDiv = 0x0F0, kFrgMult = 0x0F4,
                              kIoconClkDiv0 = 0x14C, kSysTckCal = 0x154, kIrqLatency = 0x170,
                              kNmiSrc = 0x174, kPintSel = 0x178, kStartErP0 = 0x204,
                              kStartErP1 = 0x214, kPdSleepCfg = 0x230, kPdAwakeCfg = 0x234,
                              kPdRunCfg = 0x238;
    static constexpr uint32_t kMapMask = 0x3;
    static constexpr uint32_t kPdRunPll = 1u << 7, kPdRunWdtOsc = 1u << 6, kPdRunIrc = 0x3;

    // 0 while the IRC or its output is powered down.
    uint32_t ircHz() const;

    void state(StateIo &io) {
        io.section("syscon");
        io(lock_, regs_, pllClkSel_, mainClkSel_, pllLocked_, wdtOscLocked_, poweredOn_);
    }

  private:
    uint32_t reg(uint32_t offset) const { return regs_[offset / 4]; }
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
    bool wdtOscLocked_ = false;
    bool poweredOn_ = false; // reset() has run once: the power-on reset is behind it
};

} // namespace lpc810sim
