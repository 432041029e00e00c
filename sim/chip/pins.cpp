#include "pins.h"

namespace lpc810sim {

Pins::Pins(const Swm &swm, const Gpio &gpio, Notes &notes) : swm_(swm), gpio_(gpio), notes_(notes) {
    for (int &d : driven_)
        d = -1;
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        levels_ |= uint32_t(evaluate(pin)) << pin;
}

bool Pins::evaluate(unsigned pin) {
    bool output = false, level = false;
    switch (swm_.function(pin)) {
    case PinFunction::U0Txd:
        output = true;
        level = txd_;
        break;
    case PinFunction::Gpio:
        output = (gpio_.dir() >> pin) & 1;
        level = (gpio_.out() >> pin) & 1;
        break;
    default:
        break;
    }
    if (!output)
        return driven_[pin] < 0 ? true : driven_[pin] != 0;
    if (driven_[pin] >= 0 && (driven_[pin] != 0) != level)
        notes_.once("PIO0_" + std::to_string(pin) + " is an output and is driven from outside");
    return level;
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
        levels_ ^= 1u << pin;
        for (auto &listener : listeners_)
            listener(PinChange{seconds, pin, level});
    }
}

} // namespace lpc810sim
