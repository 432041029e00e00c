#pragma once

#include "clock.h"
#include "i2c_target.h"

#include <optional>
#include <utility>
#include <vector>

namespace lpc810board {

// An LM75-class temperature sensor, as the TI (National) LM75A data sheet gives it:
//   7-bit address 1001 A2 A1 A0 (0x48-0x4F);
//   a conversion every 100 ms (its typical conversion time), 9 bits, 0.5 C steps, -55 to 125 C;
//   registers by the pointer's low two bits: 0 temperature (read-only), 1 configuration
//   (bit 0 shutdown, 1 interrupt mode, 2 OS active high, 4:3 fault queue 1, 2, 4, 6),
//   2 THYST (75 C at power-on), 3 TOS (80 C); the temperature and limits are 16-bit words,
//   MSB first, the 9 bits left-justified in two's complement;
//   OS: open-drain, active low at power-on.
// A read returns the register the pointer selects, MSB then LSB, over and over; a write is the
// pointer, then the register's bytes. OS goes active when `fault queue` conversions in a row are
// above TOS; in comparator mode it goes inactive when as many are below THYST; in interrupt mode
// it stays active until any register is read (or shutdown), and the next event is the
// temperature going below THYST, and so on alternately. The first conversion is taken at
// power-on (and on leaving shutdown), so that a read at once gives the board's temperature.
// Conversions are worked out when the register is read; only a wired OS output follows them as
// they happen, so that a sensor without one never keeps the chip's time busy.
class Lm75Sensor : public I2cTarget::Device {
  public:
    static constexpr double kConversionSeconds = 0.1;
    static constexpr double kMinimum = -55, kMaximum = 125;
    static constexpr uint8_t kFirstAddress = 0x48, kLastAddress = 0x4F;
    // (seconds, deg C) points joined by straight lines; before the first and after the last the
    // temperature stands.
    using Series = std::vector<std::pair<double, double>>;

    // `os` may be null: the output is not wired.
    Lm75Sensor(Net &sda, Net &scl, const std::string &name, uint8_t address, Clock &clock,
               Series temperature, Net *os);

    I2cTarget &target() { return target_; }
    // The board's temperature at `seconds`; from now on a steady one.
    double temperature(double seconds) const;
    void setTemperature(double celsius);
    // The temperature register as the last conversion left it, in deg C.
    double converted() const { return int16_t(temperatureRegister(clock_.now())) / 256.0; }
    bool osActive() const { return osActive_; }

    bool select(uint8_t address, bool read, double seconds) override;
    bool write(uint8_t byte, double seconds) override;
    uint8_t read(double seconds) override;
    // Registers, the temperature's course, the conversions and OS, and the transfer.
    void state(lpc810sim::StateIo &io);

  private:
    // The register's word for the temperature at `seconds`.
    uint16_t conversion(double seconds) const;
    uint16_t temperatureRegister(double seconds) const;
    // OS after the conversion `n` of the train that began at epoch_, then the next one.
    void watchOs(unsigned train, unsigned n);
    void startConversions(double seconds);
    void setOs(bool active, double seconds);
    uint16_t &limit(unsigned pointer) { return pointer == 2 ? thyst_ : tos_; }

    uint8_t address_;
    Clock &clock_;
    Series series_;
    Net::Driver *os_;
    double epoch_ = 0;     // conversions at epoch_ + n * 100 ms while not shut down
    unsigned train_ = 0;   // counts the trains of conversions, so that a stale one stops
    uint16_t frozen_ = 0;  // the last conversion before shutdown
    uint16_t reading_ = 0; // the temperature as the transfer began
    uint16_t thyst_ = 75 << 8, tos_ = 80 << 8;
    uint8_t config_ = 0;
    uint8_t pointer_ = 0;
    unsigned written_ = 0;  // bytes of this write after the address
    unsigned readByte_ = 0; // MSB (0) or LSB (1) next
    uint16_t writeValue_ = 0;
    bool osActive_ = false;
    bool waitingForLow_ = false; // interrupt mode: the next event is below THYST
    unsigned run_ = 0;           // conversions in a row past the limit looked for
    // OS's next look: at the conversion `watchN_` of the train `watchTrain_`.
    std::optional<Clock::Pending> watch_;
    unsigned watchTrain_ = 0, watchN_ = 0;
    I2cTarget target_;
};

} // namespace lpc810board
