#pragma once

// Random Thumb programs for the simulated LPC810, each one a whole flash image that ends at a
// known address: data processing with flags and forward conditional branches, loads and stores
// to SRAM of every size, PUSH/POP, calls (BL, BLX, BX LR, POP {pc}), SysTick with and without
// its interrupt, SVC, PendSV and device interrupts pended by software with priorities against
// SysTick's, FLASHCFG and SYSAHBCLKDIV writes, GPIO writes and reads, WFI and WFE that
// SysTick or SEV wakes, bounded loops and waiting loops on COUNTFLAG, on SYST_CVR, or on a word
// or a pin the SysTick handler changes.
#include "image.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace diff {

struct Program {
    uint32_t seed;
    lpc810sim::Image image;
    uint32_t end;                // the address of the final `b .`
    uint32_t codeStart;          // the first instruction after the vector table
    std::vector<uint32_t> marks; // instructions in main, for breakpoints
    // The flash that is data (the vector table, the literal pools), [begin, end).
    std::vector<std::pair<uint32_t, uint32_t>> data;

    // The flash from the first instruction to the end, one line each, data words as .word.
    std::string listing() const;
};

Program generate(uint32_t seed);

} // namespace diff
