#pragma once

#include "board_file.h"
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
    uint64_t at(double seconds, std::function<void()> action) override;
    void rearm(Pending pending, std::function<void()> action) override;
    void state(StateIo &io) override;

  private:
    void schedule();
    void fire(uint64_t cycle);

    Lpc810 &chip_;
    std::map<std::pair<double, uint64_t>, std::function<void()>> actions_; // by time and ticket
    uint64_t tickets_ = 0;
    Event due_;
};

// The board clock's state and the parts' (`board` null: none) as one, after the chip's in the
// board's state (Simulator::attachState).
std::function<void(StateIo &)> boardState(lpc810board::Clock &clock, lpc810board::Board *board);

} // namespace lpc810sim
