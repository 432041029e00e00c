/*
 * Adds up, pin by pin, the simulated time spent high between two calls of take, which divides it
 * by the interval's length and starts the next one.
 */
#include "duty.h"

#include <algorithm>

namespace lpc810web {

void Duty::start(uint32_t levels, double seconds) {
    start_ = seconds;
    for (unsigned pin = 0; pin < kPins; ++pin) {
        pins_[pin] = Pin{bool((levels >> pin) & 1), false, seconds, 0};
        last_[pin] = pins_[pin].level;
    }
}

void Duty::change(unsigned pin, bool level, double seconds) {
    Pin &p = pins_[pin];
    // Blocks report an edge up to a cycle late: never before the change it follows.
    seconds = std::max(seconds, p.since);
    if (p.level)
        p.high += seconds - p.since;
    p.since = seconds;
    p.level = level;
    p.changed = true;
}

Duty::Fractions Duty::take(double seconds) {
    double length = seconds - start_;
    for (unsigned pin = 0; pin < kPins; ++pin) {
        Pin &p = pins_[pin];
        double end = std::max(seconds, p.since);
        double high = p.high + (p.level ? end - p.since : 0);
        // A pin high from 0 to 0.25 s of a 1 s interval gives 0.25; the clamp covers an edge
        // reported after `seconds`, which makes `end` later than the interval.
        if (length > 0)
            last_[pin] = std::clamp(high / length, 0.0, 1.0);
        else if (p.changed)
            last_[pin] = p.level;
        p = Pin{p.level, false, end, 0};
    }
    start_ = seconds;
    return last_;
}

} // namespace lpc810web
