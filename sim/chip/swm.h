#pragma once

#include "peripheral.h"

#include <array>

namespace lpc810sim {

// What a pin of the LPC810 carries, as the switch matrix decides it.
enum class PinFunction {
    Gpio,
    U0Txd,
    U0Rxd,
    U1Txd,
    U1Rxd,
    Swclk,
    Swdio,
    Reset,
    Analog,
    Clkin,
    Spi0Sck,
    Spi0Mosi,
    Spi0Miso,
    Spi0Ssel,
    I2cSda,
    I2cScl,
    AcmpO,
    CtIn0,
    CtIn1,
    CtIn2,
    CtIn3,
    CtOut0,
    CtOut1,
    CtOut2,
    CtOut3,
    Unmodelled
};
// "GPIO", "U0_TXD", "SWCLK", ...; "OTHER" for a movable function that is not modelled.
const char *functionName(PinFunction function);

// Switch matrix: PINASSIGN0..8 give movable functions to pins, PINENABLE0 turns the fixed-pin
// functions on (bit 0) or off (bit 1). A fixed function beats a movable one, which beats GPIO.
class Swm : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x4000C000;
    static constexpr unsigned kPins = 6; // PIO0_0..PIO0_5 on the 8-pin package

    Swm(Notes &notes, std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    PinFunction function(unsigned pin) const { return functions_[pin]; }
    // The pad that carries `f`, -1 for none (the lowest when several do).
    int pinOf(PinFunction f) const;

    void state(StateIo &io) {
        io.section("swm");
        io(assign_, enable_, functions_);
    }

  private:
    void resolve();

    Notes &notes_;
    std::function<void()> changed_;
    std::array<uint32_t, 9> assign_{};
    uint32_t enable_ = 0;
    std::array<PinFunction, kPins> functions_{};
};

} // namespace lpc810sim
