/*
 * Connects the chip's configuration to the six nets and keeps their levels as a bit mask. Each net
 * has two drivers made here, one for the chip's pad and one for the outside. update() sets the
 * chip's side anew from the switch matrix, GPIO and IOCON, while setOutput() passes on a single
 * function's drive. Level changes come back through each net's callback, which updates levels_ and
 * then tells the listeners.
 */
#include "pins.h"

#include <stdexcept>

namespace lpc810sim {

namespace {

Net::Pull pull(Iocon::Mode mode) {
    switch (mode) {
    case Iocon::kPullUp:
        return Net::Pull::kUp;
    case Iocon::kPullDown:
        return Net::Pull::kDown;
    case Iocon::kRepeater:
        return Net::Pull::kKeeper;
    case Iocon::kInactive:
        break;
    }
    return Net::Pull::kNone;
}

// Never returning is what lets the lookup by name below end without a return statement.
[[noreturn]] void noSuchPin(const std::string &name) {
    throw std::invalid_argument("no pin " + name + " on the LPC810: it has PIO0_0 to PIO0_5");
}

} // namespace

Pins::Pins(const Swm &swm, const Gpio &gpio, const Iocon &iocon, Notes &notes)
    : swm_(swm), gpio_(gpio), iocon_(iocon) {
    outputs_[size_t(PinFunction::U0Txd)] = outputs_[size_t(PinFunction::U1Txd)] = Net::Drive::kHigh;
    outputs_[size_t(PinFunction::AcmpO)] = Net::Drive::kLow;
    levels_ = (1u << Swm::kPins) - 1; // the pull-ups of reset
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        nets_[pin] = std::make_unique<Net>("PIO0_" + std::to_string(pin), Net::Pull::kUp, true,
                                           [&notes](const std::string &n) { notes.once(n); });
        chip_[pin] = &nets_[pin]->attach("the chip", Net::Kind::kPushPull);
        outside_[pin] = &nets_[pin]->attach("outside", Net::Kind::kPushPull);
        // The callback keeps this, so a Pins object must stay at its address for as long as its
        // nets live.
        nets_[pin]->onChange([this, pin](bool level, double seconds) {
            // The mask changes before the listeners run, so one that calls levels() sees the new
            // level.
            levels_ = (levels_ & ~(1u << pin)) | uint32_t(level) << pin;
            for (auto &listener : listeners_)
                listener(PinChange{seconds, pin, level});
        });
    }
}

Net &Pins::net(unsigned pin) {
    if (pin >= Swm::kPins)
        noSuchPin("PIO0_" + std::to_string(pin));
    return *nets_[pin];
}

Net &Pins::net(std::string_view name) {
    for (auto &net : nets_)
        if (net->name() == name)
            return *net;
    noSuchPin(std::string(name));
}

Net::Drive Pins::chipDrive(unsigned pin) const {
    // GPIO direction and output count only while no other function holds the pin; otherwise the
    // pad follows the last drive stored for that function.
    PinFunction f = swm_.function(pin);
    if (f != PinFunction::Gpio)
        return outputs_[size_t(f)];
    if (!((gpio_.dir() >> pin) & 1))
        return Net::Drive::kReleased;
    return (gpio_.out() >> pin) & 1 ? Net::Drive::kHigh : Net::Drive::kLow;
}

void Pins::drive(unsigned pin, int level, double seconds) {
    outside_[pin]->set(level < 0 ? Net::Drive::kReleased
                       : level   ? Net::Drive::kHigh
                                 : Net::Drive::kLow,
                       seconds);
}

void Pins::setVdd(double volts, double seconds) {
    for (auto &net : nets_) {
        // The supply goes in first because settle() works out the level with it.
        net->setVdd(volts);
        net->settle(seconds);
    }
}

// Only the pads that carry `f` change: a serial line's or a bus's bits are the most frequent
// changes.
void Pins::setOutput(PinFunction f, Net::Drive drive, double seconds) {
    // Stored even when no pad carries the function, so that update() finds the present drive once
    // the switch matrix assigns it to a pin.
    outputs_[size_t(f)] = drive;
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        if (swm_.function(pin) == f)
            chip_[pin]->set(drive, seconds);
}

// The pad's output, its kind and its pull come from one configuration, so they settle as one.
void Pins::update(double seconds) {
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        Net::Driver &chip = *chip_[pin];
        chip.setDrive(chipDrive(pin));
        chip.setKind(iocon_.openDrain(pin) ? Net::Kind::kOpenDrain : Net::Kind::kPushPull);
        nets_[pin]->setPull(pull(iocon_.mode(pin)));
        nets_[pin]->settle(seconds);
    }
}

} // namespace lpc810sim
