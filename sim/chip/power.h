#pragma once

#include <array>

namespace lpc810sim {

// The chip's power modes and the simulated time spent in each.
class PowerModes {
  public:
    enum Mode { kActive, kSleep, kDeepSleep, kPowerDown, kDeepPowerDown, kModes };
    static constexpr const char *kNames[kModes] = {"active", "sleep", "deep_sleep", "power_down",
                                                   "deep_power_down"};

    Mode mode() const { return mode_; }
    // The system clock stands: deep-sleep and below.
    bool deep() const { return mode_ >= kDeepSleep; }
    void enter(Mode mode, double seconds) {
        spent_[mode_] += seconds - since_;
        since_ = seconds;
        mode_ = mode;
    }
    double spent(Mode mode, double now) const {
        return spent_[mode] + (mode == mode_ ? now - since_ : 0);
    }

  private:
    Mode mode_ = kActive;
    double since_ = 0;
    std::array<double, kModes> spent_{};
};

} // namespace lpc810sim
