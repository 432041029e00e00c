#pragma once

#include "net.h"
#include "state_io.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lpc810board {

// What goes over an I2C bus, bit by bit, from its SDA and SCL nets: a start (or repeated start)
// is SDA falling while SCL is high, a stop SDA rising while SCL is high; SDA is sampled at each
// rising edge of SCL, eight bits MSB first and the acknowledge bit as the ninth. It reads the
// nets' present levels, so a part that changes SDA while SCL falls is never taken for a start or
// a stop by a receiver that hears SCL's edge after it.
class I2cReceiver {
  public:
    struct Hooks {
        std::function<void(double seconds)> start, stop;
        // The eighth bit of a byte was sampled.
        std::function<void(uint8_t byte, double seconds)> byte;
        // The ninth bit was sampled: acknowledged when low.
        std::function<void(bool ack, double seconds)> ack;
        // SCL went low in a transfer with `bits` of the byte's nine clocked in: 0 at the start
        // of a byte (after a start or an acknowledge), 8 where the acknowledge bit begins.
        std::function<void(unsigned bits, double seconds)> low;
    };

    I2cReceiver(Net &sda, Net &scl, Hooks hooks);
    I2cReceiver(const I2cReceiver &) = delete;
    I2cReceiver &operator=(const I2cReceiver &) = delete;
    // Between a start and a stop.
    bool busy() const { return busy_; }
    void state(lpc810sim::StateIo &io) { io(busy_, bits_, shift_); }

  private:
    void sdaChanged(bool level, double seconds);
    void sclChanged(bool level, double seconds);

    Net &sda_, &scl_;
    Hooks hooks_;
    bool busy_ = false;
    unsigned bits_ = 0; // clocked in of the present byte, 9 with its acknowledge
    uint8_t shift_ = 0;
};

// The bus end of an I2C target part: it answers its address, takes the bytes written to it and
// sends the bytes read from it through its own open-drain driver on SDA, changing SDA only while
// SCL is low (at SCL's falling edge: a data hold time of 0, which the bus allows). It does not
// stretch the clock.
class I2cTarget {
  public:
    // The part behind it.
    class Device {
      public:
        virtual ~Device() = default;
        // Each at the time of the bus event.
        // The address byte of a transfer: true to acknowledge it.
        virtual bool select(uint8_t address, bool read, double seconds) = 0;
        // A byte written to the part: true to acknowledge it.
        virtual bool write(uint8_t byte, double seconds) = 0;
        // The next byte the master reads.
        virtual uint8_t read(double seconds) = 0;
        // A stop ended a transfer to the part (not a repeated start).
        virtual void stopped(double) {}
    };
    enum class Fault : uint8_t { kNone, kNack, kHoldSda };

    I2cTarget(Net &sda, Net &scl, std::string name, Device &device);
    // kNack: the part acknowledges nothing; kHoldSda: it holds SDA low, from now on.
    void setFault(Fault fault, double seconds);
    Fault fault() const { return fault_; }
    // Where it is in a transfer; its drive of SDA is the net's.
    void state(lpc810sim::StateIo &io) {
        io(receiver_, fault_, phase_, acking_, reading_, selected_, out_);
    }

  private:
    enum class Phase : uint8_t { kIdle, kAddress, kWrite, kRead };
    void start(double seconds);
    void stop(double seconds);
    void byte(uint8_t byte, double seconds);
    void ack(bool ack, double seconds);
    void low(unsigned bits, double seconds);
    void pullLow(bool low, double seconds);

    Device &device_;
    Net::Driver &driver_;
    I2cReceiver receiver_;
    Fault fault_ = Fault::kNone;
    Phase phase_ = Phase::kIdle;
    bool acking_ = false;  // pulls the acknowledge bit low
    bool reading_ = false; // the address asked to read
    bool selected_ = false;
    uint8_t out_ = 0; // the byte being sent
};

} // namespace lpc810board
