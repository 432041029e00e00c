/*
 * Keeps pin changes in the order they came and answers questions about a pin's level, edges and
 * high time from them. The levels before the oldest change kept are held apart, and forgetting old
 * changes folds them into those levels. Answers are therefore right only for times not yet
 * forgotten, and only if changes are recorded in order of time.
 */
#include "pin_history.h"

#include <cmath>

namespace lpc810scenario {

// Bit n of levels is pin n's level.
PinHistory::PinHistory(uint32_t levels) {
    for (unsigned pin = 0; pin < kPins; ++pin)
        first_[pin] = (levels >> pin) & 1;
}

void PinHistory::forget(double seconds) {
    // A change at exactly this moment stays, so intervals may still start there.
    while (!changes_.empty() && changes_.front().seconds < seconds) {
        first_[changes_.front().pin] = changes_.front().level;
        changes_.pop_front();
    }
}

bool PinHistory::levelAt(unsigned pin, double seconds) const {
    bool level = first_[pin];
    for (const lpc810sim::PinChange &c : changes_) {
        if (c.seconds > seconds)
            break;
        if (c.pin == pin)
            level = c.level;
    }
    return level;
}

std::optional<lpc810sim::PinChange> PinHistory::firstChange(unsigned pin, double from, double to,
                                                            int level) const {
    // Both ends are left out: a change at from already shows in levelAt(from).
    for (const lpc810sim::PinChange &c : changes_)
        if (c.pin == pin && c.seconds > from && c.seconds < to && (level < 0 || c.level == level))
            return c;
    return std::nullopt;
}

PinHistory::Measure PinHistory::measure(unsigned pin, double from, double to) const {
    Measure m;
    bool level = levelAt(pin, from);
    double since = from;
    for (const lpc810sim::PinChange &c : changes_) {
        if (c.pin != pin || c.seconds <= from)
            continue;
        if (c.seconds >= to)
            break;
        // Adds a high stretch when it ends. From 1 to 4, a pin high at first that falls at 2 and
        // rises at 3 gets 1 here and 1 after the loop.
        if (level)
            m.highSeconds += c.seconds - since;
        since = c.seconds;
        level = c.level;
        ++m.edges;
        if (level) {
            if (m.rising++ == 0)
                m.firstRising = c.seconds;
            m.lastRising = c.seconds;
        }
    }
    if (level)
        m.highSeconds += to - since;
    return m;
}

void PinHistory::writeVcd(FILE *out, double from, double to) const {
    auto ns = [](double seconds) { return (unsigned long long)std::llround(seconds * 1e9); };
    std::fprintf(out, "$version lpc810-sim $end\n$timescale 1ns $end\n$scope module lpc810 $end\n");
    for (unsigned pin = 0; pin < kPins; ++pin)
        std::fprintf(out, "$var wire 1 %c PIO0_%u $end\n", char('!' + pin), pin);
    std::fprintf(out, "$upscope $end\n$enddefinitions $end\n#%llu\n$dumpvars\n", ns(from));
    for (unsigned pin = 0; pin < kPins; ++pin)
        std::fprintf(out, "%d%c\n", int(levelAt(pin, from)), char('!' + pin));
    std::fprintf(out, "$end\n");
    unsigned long long last = ns(from);
    for (const lpc810sim::PinChange &c : changes_) {
        // Unlike measure(), this keeps changes at to, so the one that ended a run is drawn.
        if (c.seconds <= from || c.seconds > to)
            continue;
        // Changes that round to the same nanosecond share one time mark.
        if (ns(c.seconds) != last)
            std::fprintf(out, "#%llu\n", last = ns(c.seconds));
        std::fprintf(out, "%d%c\n", int(c.level), char('!' + c.pin));
    }
    if (ns(to) > last)
        std::fprintf(out, "#%llu\n", ns(to));
}

} // namespace lpc810scenario
