#pragma once

#include "boot_rom.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lpc810sim {

// The ISP loader's side of the serial line: the synchronisation ("?", "Synchronized", the crystal
// frequency) and the commands, each a line of ASCII with decimal numbers that ends in LF (a CR
// before it is dropped); replies are the status code and results, a line each ending in CR LF.
// With echo on (the default) every byte received is sent back before any reply. W's data and
// R's follow as plain binary. Flash writes and erases need U 23130 first; each reply waits for
// the flash's busy time. What CRP forbids answers 19.
class Isp {
  public:
    struct Hooks {
        // Bytes for the line, to go out after `delay` seconds (the flash's busy time).
        std::function<void(const std::string &bytes, double delay)> send;
        // B: the line runs at `baud` with `stopBits` once the reply is out.
        std::function<void(uint32_t baud, unsigned stopBits)> baud;
        // G: the code at `address` runs once the reply is out (0: the image from its vectors).
        std::function<void(uint32_t address)> go;
    };

    Isp(BootRom &rom, FlashProgrammer &flash, std::span<uint8_t> sram, Crp crp, Hooks hooks);

    void receive(uint8_t byte);
    // Where it is in the protocol: the command line so far, the data awaited, the lock.
    void state(StateIo &io) { io(crp_, state_, echo_, unlocked_, line_, dataAddress_, dataLeft_); }

  private:
    enum class State { kSync, kSynchronized, kFrequency, kCommands, kData };
    void line(const std::string &text);
    std::string command(const std::string &text, double &busy);
    void reply(const std::string &text, double delay = 0) { hooks_.send(text, delay); }
    // Flash as the ISP reads it: the first 64 bytes show the boot ROM's.
    const uint8_t *readable(uint32_t address, uint32_t count);
    bool sramRange(uint32_t address, uint32_t count) const;

    BootRom &rom_;
    FlashProgrammer &flash_;
    std::span<uint8_t> sram_;
    Crp crp_;
    Hooks hooks_;
    State state_ = State::kSync;
    bool echo_ = true;
    bool unlocked_ = false;
    std::string line_;
    uint32_t dataAddress_ = 0, dataLeft_ = 0;
    std::vector<uint8_t> view_; // flash with the ROM's first bytes over it, for reads
};

// CRC-32 (IEEE 802.3, as zlib computes it) of `bytes`, for S.
uint32_t crc32(std::span<const uint8_t> bytes);

} // namespace lpc810sim
