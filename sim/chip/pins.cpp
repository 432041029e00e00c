/*
 * Settles each pad's level from its sources in a fixed order: the chip's output, then the outside
 * drive, then the pull mode. After a change of a source, update works out all pads again and tells
 * the listeners of those that differ. A pad that nothing sets takes its level from levels_, which
 * is therefore both the result and the memory.
 */
#include "pins.h"

namespace lpc810sim {

Pins::Pins(const Swm &swm, const Gpio &gpio, const Iocon &iocon, Notes &notes)
    : swm_(swm), gpio_(gpio), iocon_(iocon), notes_(notes) {
    for (int &d : driven_)
        d = -1;
    levels_ = (1u << Swm::kPins) - 1; // the pull-ups of reset
}

bool Pins::chipDrives(unsigned pin, bool &level) const {
    switch (swm_.function(pin)) {
    case PinFunction::U0Txd:
    case PinFunction::U1Txd:
        level = txd_[swm_.function(pin) == PinFunction::U1Txd];
        return true;
    case PinFunction::Gpio:
        level = (gpio_.out() >> pin) & 1;
        return ((gpio_.dir() >> pin) & 1) && !(level && iocon_.openDrain(pin));
    default:
        return false;
    }
}

bool Pins::floats(unsigned pin) const {
    return !output(pin) && driven_[pin] < 0 && iocon_.mode(pin) == Iocon::kInactive;
}

bool Pins::evaluate(unsigned pin) {
    bool level = false;
    bool output = chipDrives(pin, level);
    if (!output)
        return driven_[pin] < 0 ? undriven(pin) : driven_[pin] != 0;
    // In a conflict the chip's level wins, and the outside level stays recorded for when the
    // output lets go.
    if (driven_[pin] >= 0 && (driven_[pin] != 0) != level)
        notes_.once("PIO0_" + std::to_string(pin) + " is an output and is driven from outside");
    return level;
}

bool Pins::undriven(unsigned pin) {
    switch (iocon_.mode(pin)) {
    case Iocon::kPullUp:
        return true;
    case Iocon::kPullDown:
        return false;
    case Iocon::kInactive:
        notes_.once("PIO0_" + std::to_string(pin) +
                    " floats (no pull resistor, not driven): it keeps its last level");
        return level(pin);
    default:
        return level(pin);
    }
}

void Pins::drive(unsigned pin, int level, double seconds) {
    driven_[pin] = level;
    update(seconds);
}

void Pins::update(double seconds) {
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        bool level = evaluate(pin);
        if (level == this->level(pin))
            continue;
        // Flipped before the listeners run, so they read this pad's new level from levels(); pads
        // with higher numbers are not yet evaluated then.
        levels_ ^= 1u << pin;
        for (auto &listener : listeners_)
            listener(PinChange{seconds, pin, level});
    }
}

} // namespace lpc810sim
