#pragma once

#include "peripheral.h"

#include <array>
#include <functional>

namespace lpc810sim {

// Pin configuration: per pin the pull resistor (none, pull-down, pull-up, repeater), input
// inversion, open-drain emulation and the digital filter. The registers follow the chip's own
// order, not the pin numbers. The filter's settings are kept but not applied: inputs reach the
// blocks unfiltered, which is noted once.
class Iocon : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40044000;
    static constexpr unsigned kPins = 6; // the pads of the 8-pin package
    enum Mode : uint32_t { kInactive = 0, kPullDown = 1, kPullUp = 2, kRepeater = 3 };

    Iocon(Notes &notes, std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    Mode mode(unsigned pin) const;
    bool inverted(unsigned pin) const { return (config(pin) >> 6) & 1; }
    bool openDrain(unsigned pin) const { return (config(pin) >> 10) & 1; }

  private:
    void load(); // the reset values, without telling anyone
    uint32_t config(unsigned pin) const;

    Notes &notes_;
    std::function<void()> changed_;
    std::array<uint32_t, 0x4C / 4> regs_{};
};

} // namespace lpc810sim
