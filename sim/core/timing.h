#pragma once

#include <cstdint>

// Cycle counts of the Cortex-M0+, and what memory wait states add to them. The figures marked as
// a model choice have no published source; they are kept here and nowhere else.
namespace armv6m::timing {

// ---- zero-wait-state memory ----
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
// The entry starts at the first instruction boundary after the request, and its wait states
// are added as below; that is the natural latency, which varies with the instruction running.
// The integrator's IRQLATENCY input sets a floor: a device interrupt's first handler
// instruction starts no earlier than IRQLATENCY cycles after its line rose, at whatever
// instruction, preemption or tail-chain it comes; an entry that takes longer keeps its own
// cost. Model choices: the floor counts to the first handler instruction (as the 15 cycles
// do), and only for requests on the device interrupt lines; SysTick, PendSV, SVC, faults and a
// set-pending by software take their own cost.
// Waking from sleep, the core resumes the chip's wake-up time after the event that woke it:
// the entry of an exception it takes then runs at the end of the wake-up time, so that its
// handler starts when the wake-up ends (or the entry's own cost after the event, if longer).
// Model choice: unstacking the 8-word frame on return, beyond the returning instruction.
constexpr uint64_t kExceptionReturn = 10;
// Model choice: a tail-chained entry, which neither unstacks nor stacks (vector fetch and refill).
constexpr uint64_t kTailChain = 6;

// ---- wait states ----
// A memory region has w wait states when each access to it takes w + 1 clocks; the figures above
// are those of w = 0. The LPC81x flash has FLASHTIM of them; SRAM, the boot ROM region and the
// single-cycle I/O port have none.
//
// Facts: the core fetches instructions as aligned 32-bit words over its one AHB-Lite interface,
// so a word holds two 16-bit instructions, or one 32-bit instruction, or parts of two. Its
// pipeline has two stages: an instruction executes while the word behind it is fetched. A taken
// branch discards what was fetched and fetches the word at its target; at w = 0 that fetch is the
// branch's second cycle. Data accesses go over the same interface; a wait state stretches the
// access's data phase by a clock.
//
// Model choices, which make every cost depend on the instruction and its address alone:
// - A fetch's wait states are never hidden behind execution: the core waits for each in full.
//   The instruction that ends on a word boundary pays for the fetch of the next word when
//   execution falls through to it, and a 32-bit instruction that starts in the upper half of a
//   word pays for the word holding its second half. Every 32-bit instruction thus pays w once.
// - A taken branch (B, B<cond>, BL, BX, BLX, POP with PC, MOV or ADD to PC) pays the wait states
//   of the word it fetches at its target, and nothing for the sequential fetch it abandons.
// - Each data access pays its region's wait states: a load from flash, each word of LDM or POP.
// - Exception entry pays for the vector read and the fetch at the handler, a tail-chain the same,
//   and an exception return for the fetch at the return address. The stack in SRAM costs nothing.

// LDM, STM, PUSH, POP (kPopPc as `base` with PC) of `registers` words in a region with `waits`.
constexpr uint64_t multiple(unsigned registers, unsigned waits, uint64_t base = kMultiple) {
    return base + registers * (1 + uint64_t(waits));
}

// Wait states of the fetches an instruction of `bytes` (2 or 4) at `address` needs when
// execution falls through to the instruction after it.
constexpr unsigned fallThroughWaits(uint32_t address, unsigned bytes, unsigned waits) {
    return bytes == 4 || (address & 2) != 0 ? waits : 0;
}

// Wait states of the fetches a taken branch of `bytes` at `address` needs: its own second half,
// when that lies in the next word, and the refill at a target with `targetWaits`.
constexpr unsigned takenWaits(uint32_t address, unsigned bytes, unsigned waits,
                              unsigned targetWaits) {
    return (bytes == 4 && (address & 2) != 0 ? waits : 0) + targetWaits;
}

} // namespace armv6m::timing
