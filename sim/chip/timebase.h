#pragma once

#include <cstdint>

namespace lpc810sim {

// Maps core clock cycles to seconds while the core clock changes frequency. Cycle counts
// may be fractional: the USART's bit edges fall between cycles.
class Timebase {
  public:
    void reset(uint64_t cycle, double seconds, uint32_t hz) {
        cycle0_ = cycle;
        seconds0_ = seconds;
        hz_ = hz;
        ++generation_;
    }
    // Changes whenever the mapping does, so that a cycle computed from it can be kept.
    uint64_t generation() const { return generation_; }
    // The core clock runs at `hz` from `cycle` on.
    void setHz(uint64_t cycle, uint32_t hz) { reset(cycle, seconds(double(cycle)), hz); }

    uint32_t hz() const { return hz_; }
    double seconds(double cycle) const {
        return hz_ == 0 ? seconds0_ : seconds0_ + (cycle - double(cycle0_)) / hz_;
    }
    // The first cycle at or after `seconds`; kNever-like huge value when the clock stands.
    uint64_t cycleAt(double seconds) const;

  private:
    uint64_t cycle0_ = 0;
    double seconds0_ = 0;
    uint32_t hz_ = 12000000;
    uint64_t generation_ = 0;
};

} // namespace lpc810sim
