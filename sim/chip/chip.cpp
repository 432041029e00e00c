#include "chip.h"

#include <cstdio>

namespace lpc810sim {

namespace {
constexpr uint32_t kApb = 0x4000; // size of every APB and AHB peripheral slot
constexpr unsigned kMrtClock = 10;
} // namespace

Lpc810::Lpc810()
    : syscon_(scheduler_, notes_,
              Syscon::Hooks{[this] { clockChanged(); }, [this](unsigned bit) { resetLine(bit); }}),
      swm_(notes_, [this] { pins_.update(seconds()); }),
      gpio_([this] { return pins_.levels(); }, [this] { pins_.update(seconds()); }),
      mrt_(scheduler_, notes_, [this](bool level) { irq(Mrt::kIrq, level); }),
      usart_(scheduler_, syscon_, timebase_, notes_,
             Usart::Hooks{[this](double s) { pins_.update(s); },
                          [this](bool level) { irq(Usart::kIrq, level); }}),
      pins_(
          swm_, gpio_, [this] { return usart_.txd(); }, notes_),
      regions_{armv6m::DirectRegion{kFlashBase, kFlashSize, flash_.data(), false},
               armv6m::DirectRegion{kSramBase, kSramSize, sram_.data(), true}} {
    blocks_ = {
        {Syscon::kBase, kApb, "SYSCON", &syscon_, -1, -1},
        {Swm::kBase, kApb, "SWM", &swm_, 7, -1},
        {Gpio::kBase, kApb, "GPIO", &gpio_, 6, 10},
        {Mrt::kBase, kApb, "MRT", &mrt_, kMrtClock, 7},
        {Usart::kBase, kApb, "USART0", &usart_, 14, 3},
        {0x1FFF0000, 0x2000, "boot ROM", nullptr, 1, -1},
        {0x14000000, 0x1000, "MTB", nullptr, -1, -1},
        {0x40000000, kApb, "WWDT", nullptr, 17, -1},
        {0x40008000, kApb, "WKT", nullptr, 9, 9},
        {0x40020000, kApb, "PMU", nullptr, -1, -1},
        {0x40024000, kApb, "ACMP", nullptr, 19, 12},
        {0x40040000, kApb, "FLASHCTRL", nullptr, 3, 11},
        {0x40044000, kApb, "IOCON", nullptr, 18, -1},
        {0x40050000, kApb, "I2C", nullptr, 5, 6},
        {0x40058000, kApb, "SPI0", nullptr, 11, 0},
        {0x4005C000, kApb, "SPI1", nullptr, 12, 1},
        {0x40068000, kApb, "USART1", nullptr, 15, 4},
        {0x4006C000, kApb, "USART2", nullptr, 16, 5},
        {0x50000000, kApb, "CRC", nullptr, 13, -1},
        {0x50004000, kApb, "SCT", nullptr, 8, 8},
        {0xA0004000, kApb, "PINT", nullptr, -1, -1},
    };
}

void Lpc810::reset() {
    syscon_.reset();
    swm_.reset();
    gpio_.reset();
    mrt_.reset();
    usart_.reset();
    timebase_.setHz(scheduler_.now(), syscon_.coreHz());
    mrt_.setClocked(syscon_.clocked(kMrtClock), scheduler_.now());
    pins_.update(seconds());
}

uint32_t Lpc810::sramWord(uint32_t address) const {
    uint32_t i = address - kSramBase;
    return uint32_t(sram_[i]) | uint32_t(sram_[i + 1]) << 8 | uint32_t(sram_[i + 2]) << 16 |
           uint32_t(sram_[i + 3]) << 24;
}

const Lpc810::Block *Lpc810::find(uint32_t address) const {
    for (const Block &b : blocks_)
        if (address - b.base < b.size)
            return &b;
    return nullptr;
}

bool Lpc810::readIsStable(uint32_t address) const {
    const Block *b = find(address);
    if (b == nullptr || b->model == nullptr)
        return false;
    if ((b->clockBit >= 0 && !syscon_.clocked(unsigned(b->clockBit))) ||
        (b->resetBit >= 0 && !syscon_.released(unsigned(b->resetBit))))
        return false;
    return b->model->readIsStable(address - b->base);
}

// A block answers only when it is modelled, clocked and out of reset; otherwise the access
// reads 0 and changes nothing, and this is reported once.
bool Lpc810::usable(const Block &b) {
    if (b.model != nullptr && (b.clockBit < 0 || syscon_.clocked(unsigned(b.clockBit))) &&
        (b.resetBit < 0 || syscon_.released(unsigned(b.resetBit))))
        return true;
    char text[128];
    if (b.model == nullptr) {
        std::snprintf(text, sizeof text, "%s (0x%08X) is not modelled: reads 0, writes ignored",
                      b.name, b.base);
        notes_.once(text);
        return false;
    }
    if (b.clockBit >= 0 && !syscon_.clocked(unsigned(b.clockBit)))
        std::snprintf(text, sizeof text,
                      "%s accessed while its clock is off (SYSAHBCLKCTRL bit %d): no response",
                      b.name, b.clockBit);
    else
        std::snprintf(text, sizeof text,
                      "%s accessed while held in reset (PRESETCTRL bit %d): no response", b.name,
                      b.resetBit);
    notes_.once(text);
    return false;
}

bool Lpc810::read(uint32_t address, unsigned size, uint32_t &value) {
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    value = 0;
    if (usable(*b)) {
        uint32_t offset = address - b->base;
        bool ok;
        if (size == 4 || (b->model == &gpio_ && Gpio::subword(offset))) {
            ok = b->model->read(offset, size, value);
        } else {
            uint32_t word = 0;
            ok = b->model->read(offset & ~3u, 4, word);
            value = (word >> (8 * (offset & 3))) & (size == 1 ? 0xFF : 0xFFFF);
        }
        if (!ok) {
            char text[96];
            std::snprintf(text, sizeof text, "%s: no register at 0x%08X, reads 0", b->name,
                          address & ~3u);
            notes_.once(text);
        }
    }
    if (mmio_)
        trace(address, false, value);
    return true;
}

bool Lpc810::write(uint32_t address, unsigned size, uint32_t value) {
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    if (mmio_)
        trace(address, true, value);
    if (!usable(*b))
        return true;
    uint32_t offset = address - b->base;
    char text[112];
    if (size != 4 && !(b->model == &gpio_ && Gpio::subword(offset))) {
        std::snprintf(text, sizeof text, "%u-byte write to %s at 0x%08X is not modelled: ignored",
                      size, b->name, address);
        notes_.once(text);
        return true;
    }
    if (!b->model->write(offset, size, value)) {
        std::snprintf(text, sizeof text, "%s: no register at 0x%08X, write ignored", b->name,
                      address);
        notes_.once(text);
    }
    return true;
}

void Lpc810::trace(uint32_t address, bool write, uint32_t value) {
    mmio_(MmioAccess{scheduler_.now(), seconds(), address, write, value});
}

void Lpc810::clockChanged() {
    uint32_t hz = syscon_.coreHz();
    if (hz != timebase_.hz())
        timebase_.setHz(scheduler_.now(), hz);
    mrt_.setClocked(syscon_.clocked(kMrtClock), scheduler_.now());
    if (clockChanged_)
        clockChanged_();
}

void Lpc810::resetLine(unsigned bit) {
    for (const Block &b : blocks_)
        if (b.resetBit == int(bit) && b.model != nullptr)
            b.model->reset();
}

} // namespace lpc810sim

namespace lpc810sim {

std::string Lpc810::registerName(uint32_t address) const {
    const Block *b = find(address);
    if (b == nullptr)
        return "?";
    if (b->model == nullptr)
        return b->name;
    return b->model->registerName((address - b->base) & ~3u);
}

} // namespace lpc810sim
