#pragma once

#include "chip.h"
#include "clock.h"

#include <map>

namespace lpc810sim {

// The board's time as the chip keeps it: a part's action due at a time in seconds runs in the
// first core cycle at or after it, and keeps to that time when the core clock's rate changes.
// While the core clock stands (deep-sleep and below) no cycle comes, so the actions wait.
class BoardClock : public lpc810board::Clock {
  public:
    explicit BoardClock(Lpc810 &chip);
    double now() const override { return chip_.seconds(); }
    void at(double seconds, std::function<void()> action) override;

  private:
    void schedule();
    void fire(uint64_t cycle);

    Lpc810 &chip_;
    std::multimap<double, std::function<void()>> actions_;
    Event due_;
};

} // namespace lpc810sim
