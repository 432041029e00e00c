#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>
#include <span>

namespace lpc810sim {

// The boot ROM's status codes, shared by IAP (in the result table) and ISP (on the serial line).
enum class RomStatus : uint32_t {
    kSuccess = 0,
    kInvalidCommand = 1,
    kSrcAddrError = 2,
    kDstAddrError = 3,
    kSrcAddrNotMapped = 4,
    kDstAddrNotMapped = 5,
    kCountError = 6,
    kInvalidSector = 7,
    kSectorNotBlank = 8,
    kSectorNotPrepared = 9,
    kCompareError = 10,
    kBusy = 11,
    kParamError = 12,
    kAddrError = 13,
    kAddrNotMapped = 14,
    kCmdLocked = 15,
    kInvalidCode = 16,
    kInvalidBaudRate = 17,
    kInvalidStopBit = 18,
    kCodeReadProtection = 19,
};

// The flash operations of the boot ROM that IAP and ISP both call: prepare, erase of sectors
// (1 KB) and pages (64 B), copy from RAM, blank check. A sector is written or erased only after
// a prepare; a successful write or erase locks the prepared sectors again. Each operation that
// changes flash says how long the flash is busy with it; the bytes change at once.
class FlashProgrammer {
  public:
    static constexpr uint32_t kSectorSize = 1024, kPageSize = 64;
    // LPC810 data sheet, flash characteristics: erase of a page, a sector or consecutive
    // sectors 100 ms, programming of 64 bytes 1 ms.
    static constexpr double kEraseSeconds = 100e-3, kProgramSeconds = 1e-3;

    // `flash` is the whole array; `changed(address, length)` is told of every range written.
    FlashProgrammer(std::span<uint8_t> flash, std::function<void(uint32_t, uint32_t)> changed)
        : flash_(flash), changed_(std::move(changed)) {}

    unsigned sectors() const { return unsigned(flash_.size() / kSectorSize); }
    RomStatus prepare(uint32_t first, uint32_t last);
    RomStatus eraseSectors(uint32_t first, uint32_t last);
    RomStatus erasePages(uint32_t first, uint32_t last);
    // `data` to flash at `address`: a multiple of 64 bytes, 64..1024 and a power of two, at a
    // multiple of its page size (the caller checks the source).
    RomStatus copy(uint32_t address, std::span<const uint8_t> data);
    // kSectorNotBlank with the offset and contents of the first word that is not 0xFFFFFFFF.
    RomStatus blankCheck(uint32_t first, uint32_t last, uint32_t &offset, uint32_t &word) const;
    // The time the flash was busy with the last erase or copy.
    double busySeconds() const { return busy_; }
    // A reset locks every sector.
    void reset() { prepared_ = 0; }
    // The sectors prepared and the last operation's busy time.
    void state(StateIo &io) {
        io.section("flash programmer");
        io(prepared_, busy_);
    }

  private:
    bool validRange(uint32_t first, uint32_t last) const {
        return first <= last && last < sectors();
    }
    bool preparedRange(uint32_t first, uint32_t last) const;
    void erase(uint32_t address, uint32_t length);

    std::span<uint8_t> flash_;
    std::function<void(uint32_t, uint32_t)> changed_;
    uint32_t prepared_ = 0; // bit n: sector n is prepared
    double busy_ = 0;
};

} // namespace lpc810sim
