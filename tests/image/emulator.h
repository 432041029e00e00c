#pragma once

// An image loaded into an independent Cortex-M0 emulator (unicorn): flash from the image, SRAM
// filled with a byte of the caller's choice.
#include "elf_image.h"

#include <unicorn/unicorn.h>

#include <cstdint>

class Emulator {
  public:
    static constexpr uint32_t RAM_BASE = 0x10000000;
    static constexpr uint32_t RAM_SIZE = 0x400;

    Emulator(const support::ElfImage &image, uint8_t ramFill);
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    uc_engine *engine() const { return uc_; }
    uint32_t reg(int r) const;
    void setReg(int r, uint32_t value);
    uint32_t readWord(uint32_t address) const;
    void writeWord(uint32_t address, uint32_t value);
    // Maps a further 4 KB of plain memory (a peripheral whose registers read back what was
    // written).
    void mapPage(uint32_t address);

    struct Return {
        uint32_t r0, r1;
        uint64_t instructions;
        uint64_t takenBranches; // instructions after which execution did not fall through
    };
    // Calls the function at `address` (Thumb bit optional) with r0 and r1 and runs until it
    // returns; fails the test if it does not within `limit` instructions.
    Return call(uint32_t address, uint32_t r0, uint32_t r1, uint64_t limit = 5000);

  private:
    static void count(uc_engine *uc, uint64_t address, uint32_t size, void *self);

    uc_engine *uc_ = nullptr;
    uint64_t instructions_ = 0, taken_ = 0, next_ = 0;
};
