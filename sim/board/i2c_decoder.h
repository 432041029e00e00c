#pragma once

#include "bus_log.h"
#include "i2c_target.h"

#include <optional>

namespace lpc810board {

// A logic analyser on an I2C bus: it reports each transaction that went over the wires, whether
// a part answered or not, to a BusLog at the time of its start. A repeated start begins a new
// transaction; finish() reports one the run cut short.
class I2cDecoder {
  public:
    I2cDecoder(Net &sda, Net &scl, BusLog log);
    void finish();
    void state(lpc810sim::StateIo &io) { io(receiver_, started_, text_, addressed_); }

  private:
    void begin(double seconds);
    void end(const char *suffix);

    BusLog log_;
    I2cReceiver receiver_;
    std::optional<double> started_; // a transaction is open
    std::string text_;
    bool addressed_ = false; // its address byte came
};

} // namespace lpc810board
