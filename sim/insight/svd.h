#pragma once

#include "chip.h"

#include <string>

namespace lpc810sim {

// The chip's registers as a CMSIS-SVD device description, for a debugger's peripheral view
// (cortex-debug's svdFile): every modelled block at its base with its address block, its
// interrupts, and every register (arrays as dim lists, B%s) with its offset, size, access and
// reset value. The model has no bit fields, so no register has any; blocks the model does not
// hold are left out. `version` is the description's.
std::string svdDocument(const Lpc810 &chip, const std::string &version);

// A register's width: an array of bytes (GPIO's B) or a half at an odd halfword (the SCT's H
// halves) is narrower than a word.
inline unsigned svdBits(const Register &r) {
    if (r.count > 1 && r.stride < 4)
        return 8 * r.stride;
    return r.offset % 4 == 2 ? 16 : 32;
}

// A block the description holds: modelled, and made of registers (the boot ROM is memory, its
// contents the model's own code, not registers).
inline bool describedInSvd(const Lpc810::Block &b) {
    return b.model != nullptr && b.base != Lpc810::kBootRomBase;
}

} // namespace lpc810sim
