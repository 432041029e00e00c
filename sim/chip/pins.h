#pragma once

#include "gpio.h"
#include "iocon.h"
#include "net.h"
#include "swm.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace lpc810sim {

using lpc810board::Net;

struct PinChange {
    double seconds;
    unsigned pin; // n of PIO0_n
    bool level;
};

// The six pads of the LPC810, each a net (PIO0_n) that the chip's pad drives beside whatever is
// wired to it. The pad drives what the switch matrix gives it: the output of the block's function
// it carries (a USART's TXD, an SPI or I2C line while the block drives it), a GPIO output, or
// nothing for an input; IOCON's open-drain emulation makes it an open-drain driver
// (a high lets go), IOCON's mode is the net's pull (a repeater keeps the last level). The outside
// driver of drive() is one more driver on each net. The blocks read the pads through
// InputFilter.
class Pins {
  public:
    Pins(const Swm &swm, const Gpio &gpio, const Iocon &iocon, Notes &notes);

    uint32_t levels() const { return levels_; }
    bool level(unsigned pin) const { return (levels_ >> pin) & 1; }
    // The chip drives the pad: a TXD, or a GPIO output (not a high with open-drain emulation).
    bool output(unsigned pin) const { return chip_[pin]->drives(); }
    // Neither a driver nor a pull resistor sets the pad's level: it floats, keeping the last one.
    bool floats(unsigned pin) const { return nets_[pin]->state().source == Net::Source::kFloating; }
    // The outside drives `pin` to `level`, or lets it go (level < 0).
    void drive(unsigned pin, int level, double seconds);
    // The outside drives `pin` with a voltage source: `volts` at `seconds`, changing by `slope`
    // V/s from then on.
    void driveVolts(unsigned pin, double volts, double slope, double seconds) {
        outside_[pin]->setVolts(volts, slope, seconds);
    }
    // The supply of every pad (Net::kDefaultVdd until set), from `seconds` on.
    void setVdd(double volts, double seconds);
    double vdd() const { return nets_[0]->vdd(); }
    // The net of PIO0_`pin` or of the pin named "PIO0_n", for more drivers; a pin the LPC810
    // does not have throws std::invalid_argument.
    Net &net(unsigned pin);
    Net &net(std::string_view name);
    // Re-evaluates the pads after a change of their sources and reports every level change.
    void update(double seconds);
    // A block's output for function `f` went to `drive`: the pads that carry `f` follow.
    void setOutput(PinFunction f, Net::Drive drive, double seconds);
    void setOutput(PinFunction f, bool level, double seconds) {
        setOutput(f, level ? Net::Drive::kHigh : Net::Drive::kLow, seconds);
    }
    void onChange(std::function<void(const PinChange &)> listener) {
        listeners_.push_back(std::move(listener));
    }
    void state(StateIo &io) {
        io.section("pins");
        io(outputs_, levels_);
        for (auto &net : nets_)
            net->state(io);
    }

  private:
    Net::Drive chipDrive(unsigned pin) const;

    const Swm &swm_;
    const Gpio &gpio_;
    const Iocon &iocon_;
    // Per function, what its block drives; a TXD idles high, the comparator's output starts low,
    // the rest start released.
    std::array<Net::Drive, size_t(PinFunction::Unmodelled) + 1> outputs_{};
    uint32_t levels_ = 0;
    std::array<std::unique_ptr<Net>, Swm::kPins> nets_;
    std::array<Net::Driver *, Swm::kPins> chip_{}, outside_{};
    std::vector<std::function<void(const PinChange &)>> listeners_;
};

} // namespace lpc810sim
