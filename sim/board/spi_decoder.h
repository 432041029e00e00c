#pragma once

#include "bus_log.h"
#include "net.h"
#include "state_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lpc810board {

// Watches an SPI bus as a logic analyser does and reports each transaction, from the select
// going low to its going high, to the bus log: the words on MOSI and on MISO, 8 bits each, as
// two hex digits. A word the select cuts short is dropped, and so is a transaction without one
// whole word. It lives as long as the nets it watches.
class SpiDecoder {
  public:
    struct Mode {
        bool cpol = false; // SCK's idle level
        bool cpha = false; // sample on the second edge of each bit, not the first
        bool lsbFirst = false;
    };

    // `miso` may be null: a bus without one (a shift register) reports only MOSI.
    SpiDecoder(Net &sck, Net &mosi, Net *miso, Net &select, Mode mode, BusLog log);
    SpiDecoder(const SpiDecoder &) = delete;
    SpiDecoder &operator=(const SpiDecoder &) = delete;
    void state(lpc810sim::StateIo &io) {
        io(active_, began_, bits_, mosiWord_, misoWord_, mosiBytes_, misoBytes_);
    }

  private:
    void sample();
    void report();

    Net &mosi_, *miso_;
    const std::string &select_;
    Mode mode_;
    BusLog log_;
    bool active_ = false;
    double began_ = 0;
    unsigned bits_ = 0;
    uint8_t mosiWord_ = 0, misoWord_ = 0;
    std::vector<uint8_t> mosiBytes_, misoBytes_;
};

} // namespace lpc810board
