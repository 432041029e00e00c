#pragma once

#include <array>
#include <cstdint>

namespace lpc810web {

// The fraction of time each of the six pins was high over a display interval, from its changes
// in simulated time: what an LED on a PWM pin looks like to the eye. A steady pin gives 0 or 1.
class Duty {
  public:
    static constexpr unsigned kPins = 6;
    using Fractions = std::array<double, kPins>;

    // Starts afresh at `seconds` with the pins at `levels` (bit n: PIO0_n).
    void start(uint32_t levels, double seconds);
    void change(unsigned pin, bool level, double seconds);
    // The fractions from the last take (or the start) to `seconds`, and a new interval from
    // there. An empty interval gives the last fractions again, but the level for a pin that
    // changed in it.
    Fractions take(double seconds);

  private:
    struct Pin {
        bool level = false;
        bool changed = false;
        double since = 0; // the last change, or the interval's start
        double high = 0;  // seconds high in the interval before `since`
    };
    Pin pins_[kPins];
    double start_ = 0;
    Fractions last_{};
};

} // namespace lpc810web
