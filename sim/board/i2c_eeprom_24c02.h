#pragma once

#include "clock.h"
#include "i2c_target.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace lpc810board {

// A 24C02-class I2C EEPROM, as the Microchip (Atmel) AT24C01C/AT24C02C data sheet gives it:
//   7-bit address 1010 A2 A1 A0 (0x50-0x57), 256 bytes, 8-byte pages;
//   tWR, the self-timed write cycle after the stop: 5 ms at most (the model takes 5 ms);
//   erased bytes read 0xFF.
// A write is the word address then up to a page of bytes, wrapping within the page; the write
// cycle starts at the stop (a repeated start instead abandons the bytes) and the part answers
// no address until it ends, so the master can poll for the acknowledge. A read starts at the
// address counter (set by a dummy write, or one past the last byte read or written) and rolls
// over from 0xFF to 0x00. With a file, its 256 bytes are the contents at power-on (a missing
// file: erased) and are written back at the end of every write cycle.
class I2cEeprom24c02 : public I2cTarget::Device {
  public:
    static constexpr unsigned kSize = 256, kPage = 8;
    static constexpr double kWriteCycleSeconds = 5e-3;
    static constexpr uint8_t kFirstAddress = 0x50, kLastAddress = 0x57;

    // `file` empty: no file. Throws std::runtime_error when the file cannot be read, is not 256
    // bytes or cannot be written; `problem` hears a failed write-back during the run.
    I2cEeprom24c02(Net &sda, Net &scl, const std::string &name, uint8_t address, Clock &clock,
                   std::string file, std::function<void(const std::string &)> problem);

    I2cTarget &target() { return target_; }
    const std::array<uint8_t, kSize> &contents() const { return memory_; }
    bool writing() const { return writing_; }

    bool select(uint8_t address, bool read, double seconds) override;
    bool write(uint8_t byte, double seconds) override;
    uint8_t read(double seconds) override;
    void stopped(double seconds) override;
    // Contents, the page being written and the write cycle; a load writes the file afresh.
    void state(lpc810sim::StateIo &io);

  private:
    std::array<uint8_t, kSize> load() const;
    bool save(const std::array<uint8_t, kSize> &memory) const; // to the file, if any
    void endWriteCycle();

    uint8_t address_;
    Clock &clock_;
    std::string file_;
    std::function<void(const std::string &)> problem_;
    std::array<uint8_t, kSize> memory_;
    std::array<uint8_t, kPage> page_{};
    uint8_t loaded_ = 0;         // bit n: page_[n] was written in this transfer
    uint8_t counter_ = 0;        // the address counter
    bool wordAddressed_ = false; // this write's first byte (the word address) came
    bool writing_ = false;       // in the write cycle
    // The write cycle's end, and the page it writes from `cycleBase_`.
    std::optional<Clock::Pending> cycleEnd_;
    std::array<uint8_t, kPage> cyclePage_{};
    uint8_t cycleBase_ = 0, cycleLoaded_ = 0;
    I2cTarget target_;
};

} // namespace lpc810board
