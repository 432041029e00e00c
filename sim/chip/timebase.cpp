#include "timebase.h"

#include "scheduler.h"

#include <cmath>

namespace lpc810sim {

uint64_t Timebase::cycleAt(double seconds) const {
    if (hz_ == 0)
        return kNever;
    if (seconds <= seconds0_)
        return cycle0_;
    double cycles = std::ceil((seconds - seconds0_) * hz_ - 1e-6);
    if (!(cycles < 1e19)) // forever, or beyond any run
        return kNever;
    return cycle0_ + uint64_t(cycles);
}

} // namespace lpc810sim
