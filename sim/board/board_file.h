#pragma once

#include "bus_log.h"
#include "clock.h"
#include "i2c_decoder.h"
#include "net.h"
#include "spi_decoder.h"
#include "state_io.h"

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpc810board {

// A board file that cannot be used: "FILE:LINE: what is wrong".
struct BoardError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a board connects to: the chip's pads by name (a name the chip lacks throws
// std::invalid_argument with the message to show), the board's time, and where warnings (a
// missing pull-up) and problems of a running part (a file that could not be written) go.
struct BoardWiring {
    std::function<Net &(const std::string &pin)> net;
    Clock &clock;
    std::function<void(const std::string &)> warn, problem;
};

// The parts a board file names, built on the chip's nets, and the board's pull-up resistors.
//   pull-ups: [PIO0_2, PIO0_3]        # 4.7 kOhm to VDD
//   parts:
//     - type: 24c02
//       name: eeprom
//       address: 0x50
//       pins: {sda: PIO0_2, scl: PIO0_3}
//       file: eeprom.bin
// Every part type, its pins and settings are in the table of part_types.cpp.
class Board {
  public:
    static constexpr double kPullUpOhms = 4.7e3;
    struct Part {
        std::string type, name;
        std::any object; // a std::shared_ptr to the part's class
        std::function<void(lpc810sim::StateIo &)> state;
        // The part's pins that are wired, in the order of its type: {"sda", "PIO0_0"}...
        std::vector<std::pair<std::string, std::string>> pins;
    };
    struct I2cBus {
        Net *sda, *scl;
    };
    // An SPI part's wires, as a logic analyser on them sees its transfers.
    struct SpiBus {
        Net *sck, *mosi, *miso, *select; // miso nullptr for a part that sends nothing
    };

    // The part types a board file may name: "24c02, lm75, ...".
    static std::string knownTypes();
    // Reads and builds the board file `path`; throws BoardError.
    static std::unique_ptr<Board> load(const std::string &path, const BoardWiring &wiring);

    const std::vector<Part> &parts() const { return parts_; }
    // The part called `name` if it is a T (Lm75Sensor, Pcf8574Expander...), else nullptr.
    template <class T>
    T *find(const std::string &name) const {
        for (const Part &p : parts_)
            if (auto *object = std::any_cast<std::shared_ptr<T>>(&p.object);
                object != nullptr && p.name == name)
                return object->get();
        return nullptr;
    }
    const std::vector<I2cBus> &i2cBuses() const { return i2cBuses_; }
    const std::vector<SpiBus> &spiBuses() const { return spiBuses_; }

    // Every bus of the board reports its transactions to `log` from now on.
    void traceBuses(BusLog log) { log_ = std::move(log); }
    // Reports the transactions a run cut short.
    void finishTrace();
    // The parts' state and the bus decoders' (which follow the buses whether or not they are
    // traced, so that a trace goes on from a load as it would have).
    void state(lpc810sim::StateIo &io);

  private:
    friend class BoardReader;
    void decodeBuses();
    std::vector<Part> parts_;
    std::vector<I2cBus> i2cBuses_;
    std::vector<SpiBus> spiBuses_;
    std::vector<std::unique_ptr<I2cDecoder>> i2cDecoders_;
    std::vector<std::unique_ptr<SpiDecoder>> spiDecoders_;
    BusLog log_;
};

} // namespace lpc810board
