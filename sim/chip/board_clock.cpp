#include "board_clock.h"

namespace lpc810sim {

BoardClock::BoardClock(Lpc810 &chip)
    : chip_(chip), due_(chip.scheduler(), [this](uint64_t cycle) { fire(cycle); }) {
    chip.onTimebaseChange([this] { schedule(); });
}

void BoardClock::at(double seconds, std::function<void()> action) {
    actions_.emplace(seconds, std::move(action));
    schedule();
}

void BoardClock::schedule() {
    uint64_t cycle = actions_.empty() ? kNever : chip_.timebase().cycleAt(actions_.begin()->first);
    if (cycle == kNever)
        due_.cancel();
    else
        due_.schedule(std::max(cycle, chip_.scheduler().now()));
}

// Every action due by this cycle, in order of time; one may ask for more.
void BoardClock::fire(uint64_t cycle) {
    while (!actions_.empty() && chip_.timebase().cycleAt(actions_.begin()->first) <= cycle) {
        auto node = actions_.extract(actions_.begin());
        node.mapped()();
    }
    schedule();
}

} // namespace lpc810sim
