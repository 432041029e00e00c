#pragma once

#include "op.h"

#include <cstdint>

namespace armv6m {

// True when `first` is the first halfword of a 32-bit instruction.
constexpr bool isWide(uint16_t first) {
    return (first >> 11) >= 0b11101;
}

// Decodes one instruction; `second` is used only when isWide(first). Undefined and
// unpredictable encodings decode to Kind::undefined, which takes HardFault.
Op decode(uint16_t first, uint16_t second);

// The instruction's class as the decoder's table names it ("ADDS (register)"), for reports.
const char *mnemonic(uint16_t first, uint16_t second);

} // namespace armv6m
