#pragma once

#include "peripheral.h"

#include <array>
#include <functional>

namespace lpc810sim {

// Pin configuration: per pin the pull resistor (none, pull-down, pull-up, repeater), input
// inversion, open-drain emulation and the digital filter (see InputFilter). The registers follow
// the chip's own order, not the pin numbers. Hysteresis has no effect on digital levels.
class Iocon : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40044000;
    static constexpr unsigned kPins = 6; // the pads of the 8-pin package
    enum Mode : uint32_t { kInactive = 0, kPullDown = 1, kPullUp = 2, kRepeater = 3 };

    explicit Iocon(std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    Mode mode(unsigned pin) const;
    bool inverted(unsigned pin) const { return (config(pin) >> 6) & 1; }
    bool openDrain(unsigned pin) const { return (config(pin) >> 10) & 1; }
    // S_MODE: pulses shorter than this many filter clocks are rejected, 0 bypasses the filter.
    unsigned filterPeriods(unsigned pin) const { return (config(pin) >> 11) & 3; }
    // CLK_DIV: the IOCONCLKDIV register of the filter clock (7 is reserved).
    unsigned filterClock(unsigned pin) const { return (config(pin) >> 13) & 7; }

    void state(StateIo &io) {
        io.section("iocon");
        io(regs_);
    }

  private:
    void load(); // the reset values, without telling anyone
    uint32_t config(unsigned pin) const;

    std::function<void()> changed_;
    std::array<uint32_t, 0x4C / 4> regs_{};
};

} // namespace lpc810sim
