#pragma once

#include "peripheral.h"

namespace lpc810sim {

// GPIO port 0 on the single-cycle I/O port: byte and word pin registers, DIR0, MASK0, PIN0,
// MPIN0, SET0, CLR0, NOT0. The levels it reads come from the pins.
class Gpio : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0xA0000000;
    static constexpr uint32_t kPortMask = 0x3FFFF; // PIO0_0..PIO0_17

    // levels: the present level of every pin (bit n = PIO0_n); changed: DIR0 or the output
    // register changed.
    Gpio(std::function<uint32_t()> levels, std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    uint32_t dir() const { return dir_; }
    uint32_t out() const { return out_; }

    void state(StateIo &io) {
        io.section("gpio");
        io(dir_, out_, mask_);
    }

  private:
    void setOut(uint32_t value);

    std::function<uint32_t()> levels_;
    std::function<void()> changed_;
    uint32_t dir_ = 0, out_ = 0, mask_ = 0;
};

} // namespace lpc810sim
