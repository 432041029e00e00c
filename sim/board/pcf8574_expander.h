#pragma once

#include "clock.h"
#include "i2c_target.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lpc810board {

// A PCF8574-class I/O expander, as the NXP PCF8574/PCF8574A data sheet gives it:
//   7-bit address 0100 A2 A1 A0 (0x20-0x27), the A variant 0111 A2 A1 A0 (0x38-0x3F);
//   eight quasi-bidirectional pins P0-P7, all high (weak pull-up, about 100 uA) at power-on;
//   /INT open-drain, active low.
// A written byte sets the pins: a 0 sinks hard, a 1 is the weak pull-up that an outside low
// overrides. A read gives the pins' levels. /INT goes low when a pin's level differs from what
// it was at the last read or write of the part, and lets go when that read or write comes or the
// pin returns to it. Here an LED wired from VDD to a pin is lit while the pin is low, and a
// button from a pin to ground holds it low while pressed.
class Pcf8574Expander : public I2cTarget::Device {
  public:
    static constexpr uint8_t kFirstAddress = 0x20, kLastAddress = 0x27;
    static constexpr uint8_t kFirstAddressA = 0x38, kLastAddressA = 0x3F;

    // `interrupt` may be null: /INT is not wired.
    // `leds`, `buttons`: bit n for an LED, a button on Pn.
    Pcf8574Expander(Net &sda, Net &scl, const std::string &name, uint8_t address, Clock &clock,
                    Net *interrupt, uint8_t leds = 0, uint8_t buttons = 0);

    I2cTarget &target() { return target_; }
    // The pins' levels, bit n for Pn.
    uint8_t levels() const { return uint8_t(latch_ & ~pressed_); }
    uint8_t latch() const { return latch_; }
    uint8_t leds() const { return leds_; }
    uint8_t buttons() const { return buttons_; }
    // The LEDs that are lit, bit n for Pn.
    uint8_t lit() const { return uint8_t(leds_ & ~levels()); }
    // The button on `pin` (0-7) pressed or released at `seconds`; false if it has none.
    bool press(unsigned pin, bool pressed, double seconds);
    // The same when the board's time reaches `seconds`; it waits in the part's state.
    void pressAt(unsigned pin, bool pressed, double seconds);
    bool interrupting() const { return levels() != seen_; }

    bool select(uint8_t address, bool read, double seconds) override;
    bool write(uint8_t byte, double seconds) override;
    uint8_t read(double seconds) override;
    void state(lpc810sim::StateIo &io);

  private:
    void update(double seconds);
    struct Press {
        Clock::Pending at;
        uint8_t pin;
        bool pressed;
        void state(lpc810sim::StateIo &io) { io(at, pin, pressed); }
    };
    std::function<void()> action(const Press &p);

    uint8_t address_;
    Clock &clock_;
    Net::Driver *interrupt_;
    uint8_t leds_, buttons_;
    uint8_t latch_ = 0xFF, pressed_ = 0;
    uint8_t seen_ = 0xFF;        // the levels at the last read or write
    std::vector<Press> presses_; // waiting for their time
    I2cTarget target_;
};

} // namespace lpc810board
