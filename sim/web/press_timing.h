#pragma once

#include <algorithm>

namespace lpc810web {

// When a button's presses and releases from the page reach the board, in simulated time. A press
// lasts at least kShortest, however quickly the button comes up, and so does the gap before the
// next: clicks that reach the board together stay apart.
class PressTiming {
  public:
    static constexpr double kShortest = 20e-3;
    // The time the press (release) asked for at `now` takes effect.
    double press(double now) { return pressedAt_ = std::max(now, releasedAt_ + kShortest); }
    double release(double now) { return releasedAt_ = std::max(now, pressedAt_ + kShortest); }

  private:
    double pressedAt_ = 0, releasedAt_ = -1;
};

} // namespace lpc810web
