#pragma once

#include "peripheral.h"

#include <array>
#include <vector>

namespace lpc810sim {

// How a write reaches the bits of a register of an inert block. Bits outside `mask` are
// read-only and keep their reset value.
enum class Access : uint8_t {
    Store,    // the bits of `mask` take the written value (R/W)
    Clear,    // a written 1 clears that bit of `mask` (W1C)
    Set,      // a written 1 sets that bit of `mask` (an interrupt enable set register)
    ClearIn,  // write-only, reads 0: a written 1 clears that bit of `mask` in register `other`
    Enabled,  // read-only: register `other` (the status) masked by register `enables`
    ReadOnly, // writes are ignored; also a register whose written 1s only trigger actions
};

struct InertRegister {
    Register reg; // offset, name, reset value, array
    Access access;
    uint32_t mask = 0;
    uint32_t other = 0, enables = 0; // offsets, for ClearIn and Enabled
};

// A block whose registers exist with their reset values and access types, with nothing behind
// them: no transfers, no counting, no interrupt, no pins. The first access by the firmware is
// noted once. It stands in for a block until its model is written.
class InertBlock : public Peripheral {
  public:
    InertBlock(const char *name, uint32_t base, std::span<const Register> registers,
               std::span<const InertRegister> rows, Notes &notes);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    void reset() override;

  private:
    const InertRegister *row(uint32_t offset, unsigned &index) const;
    uint32_t &value(uint32_t offset); // the stored word of the register at `offset`
    void touched();

    uint32_t base_;
    std::span<const Register> registers_;
    std::span<const InertRegister> rows_;
    Notes &notes_;
    std::vector<uint32_t> values_; // per register, arrays in order
    std::vector<size_t> first_;    // per row, its first register in values_
};

// The register table a block's rows describe, for Peripheral.
template <size_t N>
constexpr std::array<Register, N> registersOf(const InertRegister (&rows)[N]) {
    std::array<Register, N> registers{};
    for (size_t i = 0; i < N; ++i)
        registers[i] = rows[i].reg;
    return registers;
}

// The LPC81x blocks that stand inert for now.
InertBlock makeSct(Notes &notes);

} // namespace lpc810sim
