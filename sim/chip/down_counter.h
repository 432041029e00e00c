#pragma once

#include "scheduler.h"

#include <cstdint>

namespace lpc810sim {

// A down-counter on a clock of its own (the wake-up timer's, the watchdog's), seen from the core
// clock: it steps once per tick and stands at 0. The tick and core rates may change at any cycle;
// the tick in progress keeps its phase. Times are core cycles, fractional between them.
class DownCounter {
  public:
    // Counts down from `value`, the first step one tick after `cycle`.
    void load(uint32_t value, uint64_t cycle);
    // The counter stops where it is (a cleared counter stops at 0).
    void stop(uint64_t cycle);
    uint32_t value(uint64_t cycle) const;
    // The first cycle at which it reads `target` (below its present value); kNever while it
    // stands.
    uint64_t cycleAt(uint32_t target) const;
    // From `cycle` on, it ticks at `tickHz` (0: its clock stands) and the core at `coreHz`.
    void setRates(double tickHz, uint32_t coreHz, uint64_t cycle);
    bool counting() const { return counting_ && tickHz_ > 0 && coreHz_ > 0; }
    void state(StateIo &io) { io(anchor_, value_, counting_, tickHz_, coreHz_); }

  private:
    double ticks(uint64_t cycle) const; // since the anchor, fractional

    double anchor_ = 0; // the cycle at which the counter read value_, at a tick boundary
    uint32_t value_ = 0;
    bool counting_ = false;
    double tickHz_ = 0;
    uint32_t coreHz_ = 0;
};

} // namespace lpc810sim
