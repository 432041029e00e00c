#pragma once

#include "core.h"

namespace armv6m {

// The ARMv6-M exception model: priorities, pending and active state, entry, return and lockup.
struct Exceptions {
    static constexpr int kThreadPriority = 256; // below every exception

    static int priority(const Core &c, unsigned exception);
    // The running priority: that of the active exceptions, boosted to 0 by PRIMASK.
    static int executionPriority(const Core &c, bool withPrimask = true);
    // Device interrupts pending, enabled or not (bit k for IRQ k): latched, or a line held high
    // while its interrupt is not active.
    static uint32_t pendingIrqs(const Core &c) {
        return c.ispr_ | (c.lines_ & ~uint32_t(c.active_ >> kIrq0));
    }
    // Pending exceptions that can be taken when priority allows (bit n for exception n).
    static uint64_t pending(const Core &c);
    // The pending exception that wins (lowest priority value, then lowest number), 0 if none.
    static unsigned highestPending(const Core &c, int &priority);

    // The cycles from now to the first instruction of the handler takePending() would enter,
    // IRQLATENCY aside; 0 when it would take none.
    static uint64_t entryCycles(const Core &c);
    // At an instruction boundary: takes the winning pending exception if it preempts.
    static bool takePending(Core &c);
    // An exception the instruction itself raises (SVC), HardFault if it cannot be taken.
    static void raise(Core &c, unsigned exception, uint32_t returnAddress);
    // A fault of the current instruction: HardFault, or lockup in NMI or HardFault.
    static void fault(Core &c, uint32_t returnAddress);
    // PC loaded with EXC_RETURN in Handler mode.
    static void exceptionReturn(Core &c, uint32_t excReturn);

    // Sets IPSR and CONTROL.SPSEL, swapping the banked SPs when the current one changes.
    static void switchContext(Core &c, unsigned ipsr, bool spsel);
    static bool usingPsp(const Core &c) { return c.ipsr_ == 0 && (c.control_ & 2); }

    static constexpr uint32_t kSleepOnExit = 1u << 1; // SCR
    static constexpr uint32_t kSleepDeep = 1u << 2;   // SCR
    static constexpr uint32_t kSevOnPend = 1u << 4;   // SCR

  private:
    static void enter(Core &c, unsigned exception, uint32_t returnAddress, uint64_t cost);
    static void activate(Core &c, unsigned exception);
    static bool pushFrame(Core &c, uint32_t returnAddress);
    static void lockup(Core &c);
};

} // namespace armv6m
