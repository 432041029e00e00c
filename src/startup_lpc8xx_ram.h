#pragma once

// RAM initialisation that more than one start-up uses.
#include <stdint.h>

// The bounds that the linker script defines around the data and bss sections.
extern "C" {
extern const unsigned int _data_load[];
extern unsigned int _data[], _edata[], _bss[], _ebss[];
}

// Addresses compared as numbers: the bounds are distinct objects to the compiler.
inline uintptr_t address(const void *p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Copies the data image to the data section and zeroes the bss, between the sections' start and
// end addresses, one Unit (a word or a byte) at a time.
template <typename Unit>
inline void initRamBetweenBounds() {
    const Unit *source = reinterpret_cast<const Unit *>(_data_load);
    for (Unit *dest = reinterpret_cast<Unit *>(_data); address(dest) < address(_edata);)
        *dest++ = *source++;
    for (Unit *dest = reinterpret_cast<Unit *>(_bss); address(dest) < address(_ebss);)
        *dest++ = 0;
}
