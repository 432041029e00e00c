#pragma once

#include "peripheral.h"

#include <functional>

namespace lpc810sim {

// Power management unit: the power mode the next deep sleep enters (PCON), four general-purpose
// registers and the deep power-down control, all in the always-on domain: only power-on clears
// them (GPREG0-3, DPDCTRL, NODPD and the two flags outlast every other reset).
class Pmu : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40020000;
    static constexpr double kLowPowerOscHz = 10000; // nominal; the part varies by up to 40 %
    enum Mode : uint32_t { kDefault = 0, kDeepSleep = 1, kPowerDown = 2, kDeepPowerDown = 3 };
    static constexpr uint32_t kSleepFlag = 1u << 8, kDpdFlag = 1u << 11;

    explicit Pmu(Notes &notes, std::function<void()> clocksChanged);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    uint32_t mode() const { return pcon_ & 7; }
    bool deepPowerDownBlocked() const { return pcon_ & kNoDpd; }
    void setFlags(uint32_t flags) { pcon_ |= flags; }
    // The 10 kHz low-power oscillator, 0 while it is off; in deep power-down it also needs
    // LPOSCDPDEN.
    double lowPowerOscHz(bool deepPowerDown) const;
    // The WAKEUP pin (PIO0_4) ends deep power-down.
    bool wakeupPinEnabled() const { return !(dpdctrl_ & kWakepadDisable); }

    void state(StateIo &io) {
        io.section("pmu");
        io(pcon_, dpdctrl_, gpreg_);
    }

  private:
    static constexpr uint32_t kNoDpd = 1u << 3, kWakepadDisable = 1u << 1, kLpOscEn = 1u << 2,
                              kLpOscDpdEn = 1u << 3;

    Notes &notes_;
    std::function<void()> clocksChanged_;
    uint32_t pcon_ = 0, dpdctrl_ = 0;
    uint32_t gpreg_[4] = {};
};

} // namespace lpc810sim
