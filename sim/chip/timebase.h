#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lpc810sim {

// Maps core clock cycles to seconds while the core clock changes frequency. Cycle counts
// may be fractional: the USART's bit edges fall between cycles. Whoever keeps a cycle worked out
// from the mapping listens for its changes.
class Timebase {
  public:
    // The mapping from one cycle on: the clock runs at `hz`, or stands at `seconds0` when 0.
    struct Mapping {
        uint64_t cycle0 = 0;
        double seconds0 = 0;
        uint32_t hz = 0;

        double seconds(double cycle) const {
            return hz == 0 ? seconds0 : seconds0 + (cycle - double(cycle0)) / hz;
        }
    };

    void reset(uint64_t cycle, double seconds, uint32_t hz) {
        mapping_ = Mapping{cycle, seconds, hz};
        for (const auto &listener : listeners_)
            listener();
    }
    // The core clock runs at `hz` from `cycle` on.
    void setHz(uint64_t cycle, uint32_t hz) { reset(cycle, seconds(double(cycle)), hz); }
    void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

    uint32_t hz() const { return mapping_.hz; }
    double seconds(double cycle) const { return mapping_.seconds(cycle); }
    const Mapping &mapping() const { return mapping_; }
    // The first cycle at or after `seconds`; kNever when the clock stands.
    uint64_t cycleAt(double seconds) const;
    // The mapping; a load tells no listener, whose own state comes with it.
    void state(StateIo &io) { io(mapping_.cycle0, mapping_.seconds0, mapping_.hz); }

  private:
    Mapping mapping_;
    std::vector<std::function<void()>> listeners_;
};

} // namespace lpc810sim
