#pragma once

// Writes blocks as x86-64 code for the session of the translator (x86_64.cpp).
#include "block.h"
#include "core.h"

#include <asmjit/x86.h>

#include <span>
#include <vector>

namespace armv6m::jit {

// Host registers within a session: the Core, the cycle count, the instructions run and not yet
// added to the core's count, the table of blocks by halfword, and r0-r7; rax, rcx and rdx are
// scratch. The session's stack slot holds the table for after a call.
inline const asmjit::x86::Gp kCore = asmjit::x86::rbx, kCycles = asmjit::x86::r12,
                             kExecuted = asmjit::x86::rbp, kTable = asmjit::x86::rdi;
inline const asmjit::x86::Gp kLow[8] = {asmjit::x86::esi,  asmjit::x86::r8d,  asmjit::x86::r9d,
                                        asmjit::x86::r10d, asmjit::x86::r11d, asmjit::x86::r13d,
                                        asmjit::x86::r14d, asmjit::x86::r15d};

// What translated code is written against: the core's layout, the session's exit, the code
// region and the blocks made so far for it, the direct regions (those the inline paths reach
// among them), the core's loop watch, what the code calls out to, and the counts it keeps.
struct Target {
    Translator::Layout layout;
    const void *exit;
    uint32_t codeBase, codeSize;
    std::span<const void *const> blocks; // by halfword of the code region
    std::span<const DirectRegion> regions, inlined;
    bool fastForward, stopOnSelfBranch;
    void (*backwardBranch)(Core &, uint32_t, uint32_t);
    void (*step)(Core &, uint32_t);
    Counts *counts; // nullptr: the block counts nothing
};

// The block of `insns` (as analyse() left them), which runs whole from `reach` cycles before the
// stop on.
void writeBlock(asmjit::x86::Assembler &a, const Target &target, const std::vector<Insn> &insns,
                uint64_t reach);

} // namespace armv6m::jit
