#pragma once

#include <stdint.h>

// One memory-mapped 32-bit register. On the chip it is a plain volatile word. A host build
// (LPC810_HOST) makes it a word that holds its own chip address and sends every load and store
// to a bus that the host provides, so that the drivers run unchanged against a simulated
// register file. The size stays 4 bytes either way, so the register offsets below hold on both.
#if defined(LPC810_HOST)

#include <array>
#include <bit>

namespace lpc810 {

// Provided by the host: one load or store of the register at a chip address.
uint32_t busRead(uint32_t address);
void busWrite(uint32_t address, uint32_t value);

class HostReg {
  public:
    operator uint32_t() const { return busRead(address_); }
    void operator=(uint32_t value) { busWrite(address_, value); }
    HostReg &operator=(const HostReg &) = delete;

  private:
    uint32_t address_;
};

// The host-side stand-in for the register block at chip address `Base`: every register word
// holds its own address.
template <typename Block, uint32_t Base>
Block *hostBlock() {
    static_assert(sizeof(Block) % 4 == 0);
    static Block block = [] {
        std::array<uint32_t, sizeof(Block) / 4> words{};
        for (uint32_t i = 0; i < words.size(); ++i)
            words[i] = Base + 4 * i;
        return std::bit_cast<Block>(words);
    }();
    return &block;
}

} // namespace lpc810

using IoReg = lpc810::HostReg;
#define LPC_BLOCK(type, base) (lpc810::hostBlock<type, base>())

#else

using IoReg = volatile uint32_t;
#define LPC_BLOCK(type, base) (reinterpret_cast<type *>(base))

#endif

static_assert(sizeof(IoReg) == 4);

// Read-modify-write of the bits in `mask`, the others kept: one load, one store, with nothing
// masking interrupts in between. `reg` names a register (LPC_SYSCON->PDRUNCFG) and is evaluated
// twice. Macros rather than functions: a function would take the register's address, which the
// compiler folds into a constant of its own, so that registers of one block no longer share a
// base register and every image grows.
#define SET_BITS(reg, mask) ((reg) = (reg) | (mask))
#define CLEAR_BITS(reg, mask) ((reg) = (reg) & ~(mask))
