#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace lpc810sim {

// Maps core clock cycles to seconds while the core clock changes frequency. Cycle counts
// may be fractional: the USART's bit edges fall between cycles. Whoever keeps a cycle worked out
// from the mapping listens for its changes.
class Timebase {
  public:
    void reset(uint64_t cycle, double seconds, uint32_t hz) {
        cycle0_ = cycle;
        seconds0_ = seconds;
        hz_ = hz;
        for (const auto &listener : listeners_)
            listener();
    }
    // The core clock runs at `hz` from `cycle` on.
    void setHz(uint64_t cycle, uint32_t hz) { reset(cycle, seconds(double(cycle)), hz); }
    void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

    uint32_t hz() const { return hz_; }
    double seconds(double cycle) const {
        return hz_ == 0 ? seconds0_ : seconds0_ + (cycle - double(cycle0_)) / hz_;
    }
    // The first cycle at or after `seconds`; kNever when the clock stands.
    uint64_t cycleAt(double seconds) const;

  private:
    uint64_t cycle0_ = 0;
    double seconds0_ = 0;
    uint32_t hz_ = 0;
    std::vector<std::function<void()>> listeners_;
};

} // namespace lpc810sim
