/*
 * Checks a flash command's arguments and then applies it to the byte array at once. A method
 * returns at its first failed check, leaving the array, the prepared bits and the busy time as
 * they were. prepare() sets bits in prepared_; the erases and copy() need the bit of each sector
 * they touch and clear the whole mask on success.
 */
#include "flash_programmer.h"

#include <algorithm>
#include <cstring>

namespace lpc810sim {

RomStatus FlashProgrammer::prepare(uint32_t first, uint32_t last) {
    if (!validRange(first, last))
        return RomStatus::kInvalidSector;
    // Bits add up over calls: prepare(0, 0) and then prepare(2, 2) leave 0b101. The range check
    // keeps the shift below the sector count.
    for (uint32_t s = first; s <= last; ++s)
        prepared_ |= 1u << s;
    return RomStatus::kSuccess;
}

bool FlashProgrammer::preparedRange(uint32_t first, uint32_t last) const {
    for (uint32_t s = first; s <= last; ++s)
        if (!((prepared_ >> s) & 1))
            return false;
    return true;
}

void FlashProgrammer::erase(uint32_t address, uint32_t length) {
    std::fill_n(flash_.begin() + address, length, uint8_t(0xFF));
    changed_(address, length);
    prepared_ = 0;
    busy_ = kEraseSeconds;
}

RomStatus FlashProgrammer::eraseSectors(uint32_t first, uint32_t last) {
    if (!validRange(first, last))
        return RomStatus::kInvalidSector;
    if (!preparedRange(first, last))
        return RomStatus::kSectorNotPrepared;
    erase(first * kSectorSize, (last - first + 1) * kSectorSize);
    return RomStatus::kSuccess;
}

RomStatus FlashProgrammer::erasePages(uint32_t first, uint32_t last) {
    constexpr uint32_t kPerSector = kSectorSize / kPageSize;
    if (first > last || last >= sectors() * kPerSector)
        return RomStatus::kInvalidSector;
    // A sector holds 1024 / 64 = 16 pages, so pages 15 to 16 straddle sectors 0 and 1 and need
    // both prepared.
    if (!preparedRange(first / kPerSector, last / kPerSector))
        return RomStatus::kSectorNotPrepared;
    erase(first * kPageSize, (last - first + 1) * kPageSize);
    return RomStatus::kSuccess;
}

// Programming only clears bits: bytes already written keep the zeros they have, as on the
// flash itself (a write over unerased bytes is the AND of both).
RomStatus FlashProgrammer::copy(uint32_t address, std::span<const uint8_t> data) {
    uint32_t n = uint32_t(data.size());
    // n & (n - 1) is zero for powers of two: 128 & 127 is 0, but 192 & 191 is 128, so 192 bytes
    // are refused.
    if (n < kPageSize || n > kSectorSize || (n & (n - 1)) != 0)
        return RomStatus::kCountError;
    if (address % kPageSize != 0)
        return RomStatus::kDstAddrError;
    if (address >= flash_.size() || address + n > flash_.size())
        return RomStatus::kDstAddrNotMapped;
    if (!preparedRange(address / kSectorSize, (address + n - 1) / kSectorSize))
        return RomStatus::kSectorNotPrepared;
    for (uint32_t i = 0; i < n; ++i)
        flash_[address + i] &= data[i];
    changed_(address, n);
    prepared_ = 0;
    // 256 bytes are four pages, so 4 ms.
    busy_ = kProgramSeconds * (n / kPageSize);
    return RomStatus::kSuccess;
}

RomStatus FlashProgrammer::blankCheck(uint32_t first, uint32_t last, uint32_t &offset,
                                      uint32_t &word) const {
    if (!validRange(first, last))
        return RomStatus::kInvalidSector;
    for (uint32_t a = first * kSectorSize; a < (last + 1) * kSectorSize; a += 4) {
        // `word` is overwritten even when the range is blank; `offset` is set only on a mismatch.
        std::memcpy(&word, flash_.data() + a, 4);
        if (word != 0xFFFFFFFF) {
            offset = a;
            return RomStatus::kSectorNotBlank;
        }
    }
    return RomStatus::kSuccess;
}

} // namespace lpc810sim
