#include "timebase.h"

#include "scheduler.h"

#include <cmath>

namespace lpc810sim {

uint64_t Timebase::cycleAt(double seconds) const {
    const auto [cycle0, seconds0, hz] = mapping_;
    if (hz == 0)
        return kNever;
    if (seconds <= seconds0)
        return cycle0;
    double cycles = std::ceil((seconds - seconds0) * hz);
    if (!(cycles < 1e19)) // forever, or beyond any run
        return kNever;
    // Exactly the first cycle whose time is not before `seconds`, rounding as seconds() does.
    uint64_t cycle = cycle0 + uint64_t(cycles);
    while (cycle > cycle0 && this->seconds(double(cycle - 1)) >= seconds)
        --cycle;
    while (this->seconds(double(cycle)) < seconds)
        ++cycle;
    return cycle;
}

} // namespace lpc810sim
