#pragma once

// What a block is, whatever the host: its instructions from the head, which flags each leaves to
// be seen later, and the worst-case cycles that decide whether it may start before a stop.
#include "op.h"

#include <cstdint>
#include <vector>

namespace armv6m::jit {

enum Flag : unsigned { kN = 1, kZ = 2, kC = 4, kV = 8, kAll = 15 };

struct Insn {
    uint32_t address;
    Op op;
    unsigned live = kAll; // flags read after it before being written again, or seen at an exit
    bool fused = false;   // a B<cond> follows, which tests the host's flags as it leaves them
    uint64_t rest = 0;    // the worst cycles of the instructions after it but the last
};

bool isLoad(Kind k);
bool isStore(Kind k);
// Flags an instruction may write, those it always writes, and those it reads.
unsigned flagWrites(const Op &op);
unsigned flagKills(const Op &op);
unsigned flagReads(const Op &op);
// Always leaves the block (when it does not end it before itself).
bool endsBlock(const Op &op);
// May end the block before itself, at run time.
bool mayLeaveBefore(const Op &op);
// Translated at all; the block ends before any other.
bool translatable(const Op &op);

// Fills in what each instruction leaves to the ones after it, for loads and stores that take at
// most the given wait states; returns the block's reach: the worst-case cycles from its head to
// the start of its last instruction.
uint64_t analyse(std::vector<Insn> &insns, unsigned loadWaits, unsigned storeWaits);

} // namespace armv6m::jit
