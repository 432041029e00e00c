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

} // namespace lpc810sim
