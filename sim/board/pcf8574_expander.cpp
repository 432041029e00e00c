/*
 * Models the expander as two bytes, the latch written over I2C and the mask of held buttons, which
 * together give the levels a read returns. Bus transfers and presses both end in update(), which
 * sets /INT by comparing those levels with the ones last seen on the bus. Timed presses stay
 * listed beside their clock events so that a snapshot can save and re-arm them.
 */
#include "pcf8574_expander.h"

#include <algorithm>

namespace lpc810board {

Pcf8574Expander::Pcf8574Expander(Net &sda, Net &scl, const std::string &name, uint8_t address,
                                 Clock &clock, Net *interrupt, uint8_t leds, uint8_t buttons)
    : address_(address), clock_(clock),
      interrupt_(interrupt != nullptr ? &interrupt->attach(name, Net::Kind::kOpenDrain) : nullptr),
      leds_(leds), buttons_(buttons), target_(sda, scl, name, *this) {}

bool Pcf8574Expander::press(unsigned pin, bool pressed, double seconds) {
    if (pin > 7 || !((buttons_ >> pin) & 1))
        return false;
    pressed_ = uint8_t(pressed ? pressed_ | 1u << pin : pressed_ & ~(1u << pin));
    update(seconds);
    return true;
}

void Pcf8574Expander::pressAt(unsigned pin, bool pressed, double seconds) {
    Press p{{seconds, 0}, uint8_t(pin), pressed};
    // The action copies p before atPending() returns, so its copy holds the time but not the rest
    // of the Pending; the lookup in action() therefore matches on seconds, pin and direction.
    p.at = clock_.atPending(seconds, action(p));
    presses_.push_back(p);
}

// Presses alike at one time are one: the first of them is the one that ran.
std::function<void()> Pcf8574Expander::action(const Press &p) {
    return [this, p] {
        auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press &q) {
            return q.at.seconds == p.at.seconds && q.pin == p.pin && q.pressed == p.pressed;
        });
        if (it != presses_.end())
            presses_.erase(it);
        press(p.pin, p.pressed, p.at.seconds);
    };
}

void Pcf8574Expander::state(lpc810sim::StateIo &io) {
    io.section("pcf8574");
    io(latch_, pressed_, seen_, presses_, target_);
    if (io.loading())
        for (const Press &p : presses_)
            clock_.rearm(p.at, action(p));
}

void Pcf8574Expander::update(double seconds) {
    if (interrupt_ != nullptr)
        interrupt_->set(interrupting() ? Net::Drive::kLow : Net::Drive::kReleased, seconds);
}

bool Pcf8574Expander::select(uint8_t address, bool, double) {
    return address == address_;
}

bool Pcf8574Expander::write(uint8_t byte, double seconds) {
    latch_ = byte;
    // Taken after the latch changes, so the write itself releases /INT: with P4 held, writing FF
    // leaves both levels() and seen_ at EF.
    seen_ = levels();
    update(seconds);
    return true;
}

uint8_t Pcf8574Expander::read(double seconds) {
    seen_ = levels();
    update(seconds);
    return seen_;
}

} // namespace lpc810board
