#pragma once

// A 25-series SPI NOR flash: the Winbond W25Q32FV (32 Mbit, 4 MB), from its public data sheet
// (W25Q32FV, Winbond). Typical times, which the part keeps BUSY for:
//   page program (tPP)             0.7 ms
//   4 KB sector erase (tSE)         45 ms
//   32 KB block erase (tBE1)       120 ms
//   64 KB block erase (tBE2)       150 ms
//   chip erase (tCE)                10 s
// JEDEC ID (9Fh): manufacturer EFh (Winbond), memory type 40h, capacity 16h (2^22 bytes).
// Modes 0 and 3: data in on SCK's rising edge, data out on its falling edge (here at the edge,
// not tCLQV = 7 ns after: the master samples half a clock later), MSB first; DO is
// high-impedance while /CS is high and while the part has nothing to send. Like every part it
// lives as long as its nets: a net keeps its listeners for good.

#include "clock.h"
#include "net.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lpc810board {

class SpiFlash25 {
  public:
    static constexpr uint32_t kBytes = 4u << 20;
    static constexpr uint32_t kPage = 256, kSector = 4u << 10, kHalfBlock = 32u << 10,
                              kBlock = 64u << 10;
    static constexpr std::array<uint8_t, 3> kJedecId = {0xEF, 0x40, 0x16};
    static constexpr double kPageProgramSeconds = 0.7e-3, kSectorEraseSeconds = 45e-3,
                            kHalfBlockEraseSeconds = 120e-3, kBlockEraseSeconds = 150e-3,
                            kChipEraseSeconds = 10;
    static constexpr uint8_t kBusy = 1 << 0, kWel = 1 << 1; // status register bits

    enum class Fault : uint8_t {
        kNone,
        kNoAnswer,  // ignores the bus; DO stays released (a part missing or not powered)
        kStaysBusy, // a program or erase never ends: BUSY stays set
    };
    struct Config {
        // The contents, kept across runs: read at start (a missing file is made, erased; a
        // shorter one is filled up with erased bytes), written as each program or erase ends.
        std::string file;
        Fault fault = Fault::kNone;
        // Hears what the model cannot do: an instruction it does not know, a failed write.
        std::function<void(const std::string &)> note;
    };

    // `so` is the part's DO (the master's MISO), `si` its DI. A file that cannot be read or
    // written, or that is larger than the part, throws std::runtime_error.
    SpiFlash25(Net &sck, Net &si, Net &so, Net &cs, Clock &clock, Config config);
    SpiFlash25(Net &sck, Net &si, Net &so, Net &cs, Clock &clock);
    SpiFlash25(const SpiFlash25 &) = delete;
    SpiFlash25 &operator=(const SpiFlash25 &) = delete;

    bool busy() const { return status_ & kBusy; }
    // The array (its sectors that are not blank), the instruction under way and the program or
    // erase running; a load writes the file afresh.
    void state(lpc810sim::StateIo &io);

  private:
    // A program or erase in progress: `length` bytes from `address` become `data` ANDed in
    // (a program) or erased.
    struct Operation {
        uint32_t address = 0, length = 0;
        bool erase = false;
        std::array<uint8_t, kPage> data;
        void state(lpc810sim::StateIo &io) { io(address, length, erase, data); }
    };

    void select(bool low, double seconds);
    void edge(bool rising, double seconds);
    void received(uint8_t byte);
    int outputByte() const; // -1: nothing to send
    void deselected(double seconds);
    void start(const Operation &op, double duration, double seconds);
    void finish();
    bool save(uint32_t address, uint32_t length); // false: the file could not be written
    void noteOnce(uint8_t instruction);

    Net &si_;
    Net::Driver &so_;
    Clock &clock_;
    Config config_;
    std::unique_ptr<FILE, int (*)(FILE *)> file_{nullptr, fclose};
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(kBytes, 0xFF);
    std::array<bool, 256> noted_{};

    uint8_t status_ = 0;
    Operation pending_;
    // The instruction under way, from /CS low to /CS high.
    bool selected_ = false;
    unsigned bits_ = 0; // bits shifted in
    uint8_t shiftIn_ = 0;
    uint8_t instruction_ = 0;
    bool ignored_ = false; // refused while busy
    uint32_t address_ = 0;
    unsigned dataBytes_ = 0; // after the address (and the dummy byte)
    int out_ = -1;           // the byte being shifted out
    Operation program_;      // page program data as it comes in
    std::optional<Clock::Pending> finishAt_;
};

} // namespace lpc810board
