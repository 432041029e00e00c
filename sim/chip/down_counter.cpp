#include "down_counter.h"

#include <cmath>

namespace lpc810sim {

double DownCounter::ticks(uint64_t cycle) const {
    if (!counting())
        return 0;
    return (double(cycle) - anchor_) * tickHz_ / coreHz_;
}

void DownCounter::load(uint32_t value, uint64_t cycle) {
    anchor_ = double(cycle);
    value_ = value;
    counting_ = true;
}

void DownCounter::stop(uint64_t cycle) {
    value_ = value(cycle);
    counting_ = false;
}

uint32_t DownCounter::value(uint64_t cycle) const {
    double steps = std::floor(ticks(cycle));
    return steps >= double(value_) ? 0 : value_ - uint32_t(steps);
}

uint64_t DownCounter::cycleAt(uint32_t target) const {
    if (!counting() || target >= value_)
        return kNever;
    return uint64_t(std::ceil(anchor_ + double(value_ - target) * coreHz_ / tickHz_));
}

// The counter moves its anchor to the last tick boundary, so that the tick in progress goes on
// at the new rates from where it was.
void DownCounter::setRates(double tickHz, uint32_t coreHz, uint64_t cycle) {
    if (tickHz == tickHz_ && coreHz == coreHz_)
        return;
    double done = ticks(cycle);
    double whole = std::floor(done);
    value_ = whole >= double(value_) ? 0 : value_ - uint32_t(whole);
    double fraction = done - whole;
    tickHz_ = tickHz;
    coreHz_ = coreHz;
    anchor_ = counting() ? double(cycle) - fraction * coreHz_ / tickHz_ : double(cycle);
}

} // namespace lpc810sim
