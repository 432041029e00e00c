#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>

namespace lpc810board {

// The board's time as a part sees it: seconds since power-on, kept by the chip's scheduler. A part
// hears its nets change (Net::onChange) and may ask to act later; it reaches nothing else.
// Actions due at one time run in the order they were asked for: at() gives each its ticket, its
// place in that order. An action is a closure, so it is not state: a part keeps the time and
// the ticket of what it waits for, and after a load asks for it again with rearm(), into the
// same place.
class Clock {
  public:
    struct Pending {
        double seconds = 0;
        uint64_t ticket = 0;
        void state(lpc810sim::StateIo &io) { io(seconds, ticket); }
    };

    virtual ~Clock() = default;
    virtual double now() const = 0;
    // `action` runs once, when the chip's time reaches `seconds` (at once if that is past).
    virtual uint64_t at(double seconds, std::function<void()> action) = 0;
    Pending atPending(double seconds, std::function<void()> action) {
        return {seconds, at(seconds, std::move(action))};
    }
    // After a load (which drops every action asked for before it): the action `pending` was
    // asked for as, in its place.
    virtual void rearm(Pending pending, std::function<void()> action) = 0;
    // The count of tickets given; a load drops every action, for the parts' loads to re-arm.
    virtual void state(lpc810sim::StateIo &io) = 0;
};

} // namespace lpc810board
