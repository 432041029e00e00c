#include "crc.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kMode = 0x0, kSeed = 0x4, kData = 0x8; // SUM when read, WR_DATA when written
constexpr uint32_t kPolyMask = 0x3, kRvsWr = 1u << 2, kCmplWr = 1u << 3, kRvsSum = 1u << 4,
                   kCmplSum = 1u << 5, kModeMask = 0x3F;

constexpr Register kRegisters[] = {
    {kMode, "MODE"},
    {kSeed, "SEED", 0, 0xFFFF},
    {kData, "SUM", kSubword, 0xFFFF},
};

struct Polynomial {
    uint32_t value;
    unsigned width;
};

// CRC_POLY: 0 CRC-CCITT, 1 CRC-16, 2 and 3 CRC-32.
constexpr Polynomial polynomial(uint32_t mode) {
    switch (mode & kPolyMask) {
    case 0:
        return {0x1021, 16};
    case 1:
        return {0x8005, 16};
    default:
        return {0x04C11DB7, 32};
    }
}

uint32_t reversed(uint32_t value, unsigned width) {
    uint32_t r = 0;
    for (unsigned i = 0; i < width; ++i)
        r |= ((value >> i) & 1) << (width - 1 - i);
    return r;
}
} // namespace

Crc::Crc() : Peripheral("CRC", kRegisters) {
    reset();
}

void Crc::reset() {
    mode_ = 0;
    seed_ = sum_ = 0xFFFF;
}

// The sum shifts in each byte most significant bit first, after the optional reversal and
// complement of that byte.
void Crc::feed(uint8_t byte) {
    if (mode_ & kRvsWr)
        byte = uint8_t(reversed(byte, 8));
    if (mode_ & kCmplWr)
        byte = uint8_t(~byte);
    Polynomial p = polynomial(mode_);
    uint32_t top = 1u << (p.width - 1);
    uint32_t mask = p.width == 32 ? 0xFFFFFFFFu : (1u << p.width) - 1;
    for (int bit = 7; bit >= 0; --bit) {
        bool in = (byte >> bit) & 1;
        bool out = (sum_ & top) != 0;
        sum_ = (sum_ << 1) & mask;
        if (in != out)
            sum_ ^= p.value;
    }
}

bool Crc::read(uint32_t offset, unsigned size, uint32_t &value) {
    switch (offset) {
    case kMode:
        value = mode_;
        return true;
    case kSeed:
        value = seed_;
        return true;
    case kData: {
        Polynomial p = polynomial(mode_);
        uint32_t sum = sum_;
        if (mode_ & kRvsSum)
            sum = reversed(sum, p.width);
        if (mode_ & kCmplSum)
            sum = p.width == 32 ? ~sum : ~sum & 0xFFFF;
        value = size == 4 ? sum : sum & (size == 2 ? 0xFFFF : 0xFF);
        return true;
    }
    default:
        return false;
    }
}

// A write of 1, 2 or 4 bytes feeds them in the order they have in memory, lowest address
// first, so that a word write sums the same as four byte writes of the same bytes: with
// BIT_RVS_WR and BIT_RVS_SUM set this is the reflected CRC of the byte stream.
bool Crc::write(uint32_t offset, unsigned size, uint32_t value) {
    switch (offset) {
    case kMode:
        mode_ = value & kModeMask;
        return true;
    case kSeed: // the seed becomes the sum as it is, ending any sum in progress
        seed_ = sum_ = value;
        if (polynomial(mode_).width == 16)
            sum_ &= 0xFFFF;
        return true;
    case kData:
        for (unsigned i = 0; i < size; ++i)
            feed(uint8_t(value >> (8 * i)));
        return true;
    default:
        return false;
    }
}

} // namespace lpc810sim
