/*
 * Keeps the board's pending actions sorted by time and sets one scheduler event for the earliest,
 * again after each insertion, firing or timebase change.
 */
#include "board_clock.h"

namespace lpc810sim {

BoardClock::BoardClock(Lpc810 &chip)
    : chip_(chip), due_(chip.scheduler(), [this](uint64_t cycle) { fire(cycle); }) {
    chip.onTimebaseChange([this] { schedule(); });
}

uint64_t BoardClock::at(double seconds, std::function<void()> action) {
    // Tickets rise, so actions asked for the same time run in the order requested.
    rearm({seconds, tickets_}, std::move(action));
    return tickets_++;
}

void BoardClock::rearm(Pending pending, std::function<void()> action) {
    actions_.emplace(std::pair{pending.seconds, pending.ticket}, std::move(action));
    schedule();
}

void BoardClock::state(StateIo &io) {
    io.section("board clock");
    io(tickets_);
    if (!io.loading())
        return;
    // The actions themselves are not saved: loading empties the queue, and rearm() refills it
    // under given tickets.
    actions_.clear();
    due_.cancel();
}

void BoardClock::schedule() {
    uint64_t cycle =
        actions_.empty() ? kNever : chip_.timebase().cycleAt(actions_.begin()->first.first);
    if (cycle == kNever)
        due_.cancel();
    else
        due_.schedule(std::max(cycle, chip_.scheduler().now()));
}

// Every action due by this cycle, in order of time; one may ask for more.
void BoardClock::fire(uint64_t cycle) {
    while (!actions_.empty() && chip_.timebase().cycleAt(actions_.begin()->first.first) <= cycle) {
        // Taken out before it runs, as the action may add to the map.
        auto node = actions_.extract(actions_.begin());
        node.mapped()();
    }
    schedule();
}

std::function<void(StateIo &)> boardState(lpc810board::Clock &clock, lpc810board::Board *board) {
    return [&clock, board](StateIo &io) {
        // The clock goes first: its loading would drop whatever the parts had already rearmed.
        clock.state(io);
        if (board != nullptr)
            board->state(io);
    };
}

} // namespace lpc810sim
