#pragma once

#include "pins.h"

#include <array>
#include <cstdio>
#include <deque>
#include <optional>

namespace lpc810scenario {

// The pins' changes from some moment on, at their exact simulated times, for the interval
// assertions and the waveform of a failure. An interval [from, to) starts with the levels that
// the changes at `from` left and ends before the changes at `to`.
class PinHistory {
  public:
    static constexpr unsigned kPins = 6;

    explicit PinHistory(uint32_t levels);

    void record(const lpc810sim::PinChange &change) { changes_.push_back(change); }
    // Forgets the changes before `seconds`, keeping the levels they left.
    void forget(double seconds);

    bool levelAt(unsigned pin, double seconds) const;
    // The first change of `pin` in (from, to), to `level` unless that is -1.
    std::optional<lpc810sim::PinChange> firstChange(unsigned pin, double from, double to,
                                                    int level = -1) const;

    struct Measure {
        unsigned edges = 0, rising = 0;
        double firstRising = 0, lastRising = 0;
        double highSeconds = 0;
    };
    Measure measure(unsigned pin, double from, double to) const;

    // The six pins from `from` to `to` as a Value Change Dump, times in nanoseconds.
    void writeVcd(FILE *out, double from, double to) const;

  private:
    std::array<bool, kPins> first_; // the levels before changes_
    std::deque<lpc810sim::PinChange> changes_;
};

} // namespace lpc810scenario
