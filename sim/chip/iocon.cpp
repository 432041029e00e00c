/*
 * Keeps the pin registers in an array of words indexed by offset / 4 and serves the fields by pin
 * number to the code that asks for them. Reads and writes look the offset up in the table first,
 * so gaps in the block are refused. A write or a reset calls the callback after the new values are
 * stored, so the listener already reads the new configuration.
 */
#include "iocon.h"

namespace lpc810sim {

namespace {
// Reset 0x90: pull-up, and bit 7, reserved, reads 1. PIO0_10 and PIO0_11 are true open-drain
// pads without pull resistors.
constexpr Register kRegisters[] = {
    {0x00, "PIO0_17", 0, 0x90}, {0x04, "PIO0_13", 0, 0x90}, {0x08, "PIO0_12", 0, 0x90},
    {0x0C, "PIO0_5", 0, 0x90},  {0x10, "PIO0_4", 0, 0x90},  {0x14, "PIO0_3", 0, 0x90},
    {0x18, "PIO0_2", 0, 0x90},  {0x1C, "PIO0_11", 0, 0x80}, {0x20, "PIO0_10", 0, 0x80},
    {0x28, "PIO0_15", 0, 0x90}, {0x2C, "PIO0_1", 0, 0x90},  {0x34, "PIO0_9", 0, 0x90},
    {0x38, "PIO0_8", 0, 0x90},  {0x3C, "PIO0_7", 0, 0x90},  {0x40, "PIO0_6", 0, 0x90},
    {0x44, "PIO0_0", 0, 0x90},  {0x48, "PIO0_14", 0, 0x90},
};

// The register of each of the LPC810's PIO0_n.
constexpr uint32_t kOffset[Iocon::kPins] = {0x44, 0x2C, 0x18, 0x14, 0x10, 0x0C};
} // namespace

Iocon::Iocon(std::function<void()> changed)
    : Peripheral("IOCON", kRegisters), changed_(std::move(changed)) {
    load();
}

void Iocon::load() {
    for (const Register &r : kRegisters)
        regs_[r.offset / 4] = r.reset;
}

void Iocon::reset() {
    load();
    changed_();
}

// The pin must be below kPins, as kOffset is indexed unchecked. Pin 2 has offset 0x18, which is
// word 6.
uint32_t Iocon::config(unsigned pin) const {
    return regs_[kOffset[pin] / 4];
}

Iocon::Mode Iocon::mode(unsigned pin) const {
    return Mode((config(pin) >> 3) & 3);
}

bool Iocon::read(uint32_t offset, unsigned, uint32_t &value) {
    if (find(offset) == nullptr)
        return false;
    value = regs_[offset / 4];
    return true;
}

bool Iocon::write(uint32_t offset, unsigned, uint32_t value) {
    if (find(offset) == nullptr)
        return false;
    // The upper half is dropped: 0x12345678 reads back as 0x5678.
    regs_[offset / 4] = value & 0xFFFF;
    changed_();
    return true;
}

} // namespace lpc810sim
