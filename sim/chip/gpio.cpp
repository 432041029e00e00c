/*
 * Keeps the direction, output and mask registers and maps the different views of the port onto
 * them. Pin reads ask levels_ for the present levels, so they can differ from what was written to
 * the output register. Each write to an output view works out a whole new output value and passes
 * it to setOut, which trims it to the port and calls changed_.
 */
#include "gpio.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kB = 0x0000, kW = 0x1000, kDir = 0x2000, kMask = 0x2080, kPin = 0x2100,
                   kMpin = 0x2180, kSet = 0x2200, kClr = 0x2280, kNot = 0x2300;
constexpr unsigned kPortPins = 18;
// The byte pin registers B0..B17 take byte and halfword accesses.
constexpr Register kRegisters[] = {
    {kB, "B", kSubword, 0, kPortPins, 1},
    {kW, "W", 0, 0, kPortPins, 4},
    {kDir, "DIR0"},
    {kMask, "MASK0"},
    {kPin, "PIN0"},
    {kMpin, "MPIN0"},
    {kSet, "SET0"},
    {kClr, "CLR0"},
    {kNot, "NOT0"},
};
} // namespace

Gpio::Gpio(std::function<uint32_t()> levels, std::function<void()> changed)
    : Peripheral("GPIO", kRegisters), levels_(std::move(levels)), changed_(std::move(changed)) {}

void Gpio::reset() {
    // The registers are cleared before the callback, so that it sees the state after reset.
    dir_ = out_ = mask_ = 0;
    if (changed_)
        changed_();
}

bool Gpio::read(uint32_t offset, unsigned size, uint32_t &value) {
    uint32_t pins = levels_() & kPortMask;
    if (offset < kB + kPortPins) {
        value = 0;
        // A halfword read at offset 4 puts pin 4 in bit 0 and pin 5 in bit 8. Pins past 17 read 0,
        // as the port mask has cleared them.
        for (unsigned i = 0; i < size; ++i)
            value |= ((pins >> (offset + i)) & 1) << (8 * i);
        return true;
    }
    if (offset >= kW && offset < kW + 4 * kPortPins) {
        value = (pins >> ((offset - kW) / 4)) & 1 ? 0xFFFFFFFF : 0;
        return true;
    }
    switch (offset) {
    case kDir:
        value = dir_;
        return true;
    case kMask:
        value = mask_;
        return true;
    case kPin:
        value = pins;
        return true;
    case kMpin:
        value = pins & ~mask_;
        return true;
    case kSet:
        // SET0 reads back the output register, not the pin levels.
        value = out_;
        return true;
    case kClr:
    case kNot:
        value = 0;
        return true;
    default:
        return false;
    }
}

bool Gpio::write(uint32_t offset, unsigned size, uint32_t value) {
    if (offset < kB + kPortPins) {
        // The bits are gathered in a local copy, so a halfword write changes both pins in one step
        // with one callback.
        uint32_t out = out_;
        for (unsigned i = 0; i < size; ++i) {
            uint32_t bit = 1u << (offset + i);
            out = (value >> (8 * i)) & 1 ? out | bit : out & ~bit;
        }
        setOut(out);
        return true;
    }
    if (offset >= kW && offset < kW + 4 * kPortPins) {
        uint32_t bit = 1u << ((offset - kW) / 4);
        // Any nonzero value sets the pin, whereas a byte register looks at bit 0 only: writing 2
        // sets the pin here but clears it there.
        setOut(value ? out_ | bit : out_ & ~bit);
        return true;
    }
    switch (offset) {
    case kDir:
        dir_ = value & kPortMask;
        if (changed_)
            changed_();
        return true;
    case kMask:
        // The mask affects only MPIN0 accesses, so changing it moves no output and needs no
        // callback.
        mask_ = value & kPortMask;
        return true;
    case kPin:
        setOut(value);
        return true;
    case kMpin:
        // Masked pins keep their output: with mask 0xF, output 0x35 and value 0xC2 the result is
        // 0xC5.
        setOut((out_ & mask_) | (value & ~mask_));
        return true;
    case kSet:
        setOut(out_ | value);
        return true;
    case kClr:
        setOut(out_ & ~value);
        return true;
    case kNot:
        setOut(out_ ^ value);
        return true;
    default:
        return false;
    }
}

void Gpio::setOut(uint32_t value) {
    // The callback runs even when the value is the same as before.
    out_ = value & kPortMask;
    if (changed_)
        changed_();
}

} // namespace lpc810sim
