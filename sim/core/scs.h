#pragma once

#include "core.h"

namespace armv6m {

// The System Control Space the core serves itself: SysTick at 0xE000E010, the NVIC at
// 0xE000E100 and the SCB at 0xE000ED00. Its registers take word accesses only; other sizes
// and unassigned addresses in the space are bus errors. ARMv6-M leaves a byte or halfword access
// unpredictable; it faults here, with a note naming it, so that code written for ARMv7-M's byte
// access to NVIC_IPRn stops where it is wrong instead of setting some other priority.
struct Scs {
    static constexpr bool contains(uint32_t address) { return (address >> 12) == 0xE000E; }
    static bool read(Core &c, uint32_t address, unsigned size, uint32_t &value);
    // A read without side effects: SYST_CSR keeps its COUNTFLAG.
    static bool peek(Core &c, uint32_t address, unsigned size, uint32_t &value);
    static bool write(Core &c, uint32_t address, unsigned size, uint32_t value);

    // SysTick, counted lazily from the cycle count: every core cycle with CLKSOURCE set, every
    // second one with it clear (the reference clock, see kReferenceDivider). updateSysTick brings
    // COUNTFLAG and the SysTick pending state up to cycles(); nextSysTickEvent is the cycle of
    // the next wrap that pends the interrupt, kNoEvent when none will.
    static constexpr uint64_t kNoEvent = ~uint64_t(0);
    static void updateSysTick(Core &c);
    static uint64_t nextSysTickEvent(const Core &c);
};

} // namespace armv6m
