#include "pcf8574_expander.h"

namespace lpc810board {

Pcf8574Expander::Pcf8574Expander(Net &sda, Net &scl, const std::string &name, uint8_t address,
                                 Net *interrupt, uint8_t leds, uint8_t buttons)
    : address_(address),
      interrupt_(interrupt != nullptr ? &interrupt->attach(name, Net::Kind::kOpenDrain) : nullptr),
      leds_(leds), buttons_(buttons), target_(sda, scl, name, *this) {}

bool Pcf8574Expander::press(unsigned pin, bool pressed, double seconds) {
    if (pin > 7 || !((buttons_ >> pin) & 1))
        return false;
    pressed_ = uint8_t(pressed ? pressed_ | 1u << pin : pressed_ & ~(1u << pin));
    update(seconds);
    return true;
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
