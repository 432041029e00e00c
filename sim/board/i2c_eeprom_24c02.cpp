/*
 * Models the memory as a Device whose select, write, read and stopped are called by its I2cTarget
 * as the bus moves. Written bytes gather in page_, marked in loaded_, and reach memory_ only when
 * the clock runs endWriteCycle after a stop. Writes and reads share counter_, and each save
 * rewrites the whole file.
 */
#include "i2c_eeprom_24c02.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lpc810board {

// load() reads file_ while memory_ is being initialised, so file_ must stay declared before
// memory_.
I2cEeprom24c02::I2cEeprom24c02(Net &sda, Net &scl, const std::string &name, uint8_t address,
                               Clock &clock, std::string file,
                               std::function<void(const std::string &)> problem)
    : address_(address), clock_(clock), file_(std::move(file)), problem_(std::move(problem)),
      memory_(load()), target_(sda, scl, name, *this) {}

// Before the part goes on the bus, so that a bad file leaves the bus as it was.
std::array<uint8_t, I2cEeprom24c02::kSize> I2cEeprom24c02::load() const {
    std::array<uint8_t, kSize> memory;
    memory.fill(0xFF);
    if (file_.empty())
        return memory;
    if (FILE *f = std::fopen(file_.c_str(), "rb")) {
        size_t n = std::fread(memory.data(), 1, kSize, f);
        bool longer = std::fgetc(f) != EOF;
        std::fclose(f);
        if (n != kSize || longer)
            throw std::runtime_error(file_ + ": not the 256 bytes of a 24C02's contents");
    } else if (errno != ENOENT) {
        throw std::runtime_error(file_ + ": cannot be read: " + std::strerror(errno));
    }
    // Written now, so that a file that cannot be written is an error before the run.
    if (!save(memory))
        throw std::runtime_error(file_ + ": cannot be written");
    return memory;
}

bool I2cEeprom24c02::select(uint8_t address, bool, double) {
    if (address != address_ || writing_)
        return false;
    loaded_ = 0; // a repeated start abandons the bytes of a write
    wordAddressed_ = false;
    return true;
}

bool I2cEeprom24c02::write(uint8_t byte, double) {
    if (!wordAddressed_) {
        wordAddressed_ = true;
        counter_ = byte;
        return true;
    }
    // With counter_ at 0x17 the byte goes to page_[7], bit 7 of loaded_ is set and counter_ wraps
    // to 0x10, not 0x18.
    unsigned offset = counter_ % kPage;
    page_[offset] = byte;
    loaded_ |= uint8_t(1u << offset);
    counter_ = uint8_t((counter_ & ~(kPage - 1)) | ((offset + 1) % kPage));
    return true;
}

uint8_t I2cEeprom24c02::read(double) {
    return memory_[counter_++];
}

void I2cEeprom24c02::stopped(double seconds) {
    // A read, or a write of the word address alone, loads nothing and starts no cycle.
    if (loaded_ == 0)
        return;
    writing_ = true;
    // Writes wrap counter_ within its page, so its upper bits still give the page's base.
    cycleBase_ = uint8_t(counter_ & ~(kPage - 1));
    cyclePage_ = page_;
    cycleLoaded_ = loaded_;
    loaded_ = 0;
    cycleEnd_ = clock_.atPending(seconds + kWriteCycleSeconds, [this] { endWriteCycle(); });
}

void I2cEeprom24c02::endWriteCycle() {
    cycleEnd_.reset();
    // Unmarked bytes keep their contents: a mask of 0x03 with base 0x10 changes only 0x10 and
    // 0x11.
    for (unsigned i = 0; i < kPage; ++i)
        if ((cycleLoaded_ >> i) & 1)
            memory_[cycleBase_ + i] = cyclePage_[i];
    writing_ = false;
    if (!save(memory_))
        problem_(file_ + ": the EEPROM's contents could not be written");
}

void I2cEeprom24c02::state(lpc810sim::StateIo &io) {
    io.section("24c02");
    io(memory_, page_, loaded_, counter_, wordAddressed_, writing_, cycleEnd_, cyclePage_);
    io(cycleBase_, cycleLoaded_, target_);
    if (!io.loading())
        return;
    if (cycleEnd_)
        clock_.rearm(*cycleEnd_, [this] { endWriteCycle(); });
    // Brings the file in line with the memory just loaded, which may differ from what the run last
    // wrote.
    if (!save(memory_))
        problem_(file_ + ": the EEPROM's contents could not be written");
}

bool I2cEeprom24c02::save(const std::array<uint8_t, kSize> &memory) const {
    if (file_.empty())
        return true;
    FILE *f = std::fopen(file_.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(memory.data(), 1, kSize, f) == kSize;
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // only then.
    return f != nullptr && std::fclose(f) == 0 && ok;
}

} // namespace lpc810board
