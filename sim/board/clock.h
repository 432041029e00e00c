#pragma once

#include <functional>

namespace lpc810board {

// The board's time as a part sees it: seconds since power-on, kept by the chip's scheduler. A part
// hears its nets change (Net::onChange) and may ask to act later; it reaches nothing else.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // `action` runs once, when the chip's time reaches `seconds` (at once if that is past).
    virtual void at(double seconds, std::function<void()> action) = 0;
};

} // namespace lpc810board
