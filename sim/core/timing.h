#pragma once

#include <cstdint>

// Cycle counts of the Cortex-M0+ with zero-wait-state memory. The figures marked as a model
// choice have no published source; they are kept here and nowhere else.
namespace armv6m::timing {

constexpr uint64_t kAlu = 1;
constexpr uint64_t kMemory = 2; // a load or store, PC- and SP-relative ones too
constexpr uint64_t kSingleCycleIo = 1;
constexpr uint64_t kMultiple = 1; // LDM, STM, PUSH, POP: this plus one per register
constexpr uint64_t kPopPc = 3;    // POP with PC: this plus one per register
constexpr uint64_t kBranch = 2;   // taken branch, B, BX, BLX, MOV/ADD to PC
constexpr uint64_t kBranchNotTaken = 1;
constexpr uint64_t kBl = 3;
constexpr uint64_t kSystem = 3; // MRS, MSR, ISB, DSB, DMB
constexpr uint64_t kSleep = 2;  // WFI, WFE, plus the time asleep
constexpr uint64_t kHint = 1;   // NOP, YIELD, SEV, CPS

// Exception entry: from the request to the first handler instruction.
constexpr uint64_t kExceptionEntry = 15;
// Model choice: unstacking the 8-word frame on return, beyond the returning instruction.
constexpr uint64_t kExceptionReturn = 10;
// Model choice: a tail-chained entry, which neither unstacks nor stacks (vector fetch and refill).
constexpr uint64_t kTailChain = 6;

} // namespace armv6m::timing
