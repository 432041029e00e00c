#pragma once

#include "gpio.h"
#include "iocon.h"
#include "swm.h"

#include <vector>

namespace lpc810sim {

struct PinChange {
    double seconds;
    unsigned pin; // n of PIO0_n
    bool level;
};

// The six pads of the LPC810. A pad carries what the switch matrix gives it: a USART's TXD
// output, a GPIO output (with open-drain emulation, a high lets the pad go), or an input that
// reads what the outside drives. A pad nobody drives takes the level its IOCON mode gives: a
// pull-up 1, a pull-down 0; a repeater keeps the last level, and so does a pad without any
// pull, which floats (noted once). The blocks read the pads through InputFilter.
class Pins {
  public:
    Pins(const Swm &swm, const Gpio &gpio, const Iocon &iocon, Notes &notes);

    uint32_t levels() const { return levels_; }
    bool level(unsigned pin) const { return (levels_ >> pin) & 1; }
    // The chip drives the pad: a TXD, or a GPIO output (not a high with open-drain emulation).
    bool output(unsigned pin) const {
        bool level;
        return chipDrives(pin, level);
    }
    // Neither the chip, nor the outside, nor a pull resistor sets the pad's level: it floats,
    // keeping the last one.
    bool floats(unsigned pin) const;
    // The outside drives `pin` to `level`, or lets it go (level < 0).
    void drive(unsigned pin, int level, double seconds);
    // Re-evaluates the pads after a change of their sources and reports every level change.
    void update(double seconds);
    // The TXD output of USART `n` (0 or 1) went to `level`.
    void setTxd(unsigned n, bool level, double seconds) {
        txd_[n] = level;
        update(seconds);
    }
    void onChange(std::function<void(const PinChange &)> listener) {
        listeners_.push_back(std::move(listener));
    }

  private:
    // The chip drives the pad, to `level`.
    bool chipDrives(unsigned pin, bool &level) const;
    bool evaluate(unsigned pin);
    bool undriven(unsigned pin);

    const Swm &swm_;
    const Gpio &gpio_;
    const Iocon &iocon_;
    Notes &notes_;
    bool txd_[2] = {true, true};
    uint32_t levels_ = 0;
    int driven_[Swm::kPins];
    std::vector<std::function<void(const PinChange &)>> listeners_;
};

} // namespace lpc810sim
