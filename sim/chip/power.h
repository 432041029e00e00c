#pragma once

#include "state_io.h"

#include <array>

namespace lpc810sim {

// The chip's power modes, the simulated time spent in each, and the time each takes to wake.
class PowerModes {
  public:
    enum Mode { kActive, kSleep, kDeepSleep, kPowerDown, kDeepPowerDown, kModes };
    static constexpr const char *kNames[kModes] = {"active", "sleep", "deep_sleep", "power_down",
                                                   "deep_power_down"};
    // Wake-up times: the typical figures of the LPC81x data sheet's table of wake-up times (at
    // 3.3 V and 25 degrees, the IRC as system clock), which it measures from the pin change
    // that wakes the part to a GPIO output set in the interrupt handler, and from deep
    // power-down with the WAKEUP pin. The model takes each from the wake-up event (the
    // interrupt, or in deep power-down the WAKEUP pin or the wake-up timer) to the core's first
    // instruction after it, the handler's when it takes the interrupt; out of deep power-down,
    // to the reset that starts the firmware afresh.
    static constexpr double kWakeupSeconds[kModes] = {0, 2.8e-6, 3.0e-6, 30e-6, 240e-6};

    Mode mode() const { return mode_; }
    // The system clock stands: deep-sleep and below, until a wake-up starts it again.
    bool deep() const { return mode_ >= kDeepSleep && !waking_; }
    void enter(Mode mode, double seconds) {
        spent_[mode_] += seconds - since_;
        since_ = seconds;
        mode_ = mode;
        waking_ = false;
    }
    // Out of deep-sleep or power-down: the clocks run again, and the time counts in the mode
    // until the core resumes.
    void wake() { waking_ = true; }
    void state(StateIo &io) { io(mode_, waking_, since_, spent_); }
    double spent(Mode mode, double now) const {
        return spent_[mode] + (mode == mode_ ? now - since_ : 0);
    }

  private:
    Mode mode_ = kActive;
    bool waking_ = false;
    double since_ = 0;
    std::array<double, kModes> spent_{};
};

} // namespace lpc810sim
