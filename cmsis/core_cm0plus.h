#pragma once

// The parts of the Cortex-M0+ core peripherals that the firmware and applications use: the nested
// vectored interrupt controller, SysTick, the system control register, and the interrupt mask and
// sleep instructions.
#include "LPC8xx_irqn.h"
#include "lpc_reg.h"

#include <stddef.h>

struct NVIC_Type {
    IoReg ISER; // set-enable: writing 1 to bit n enables device interrupt n
    uint32_t RESERVED0[31];
    IoReg ICER; // clear-enable: writing 1 to bit n disables device interrupt n
    uint32_t RESERVED1[31];
    IoReg ISPR; // set-pending
    uint32_t RESERVED2[31];
    IoReg ICPR; // clear-pending
    uint32_t RESERVED3[95];
    IoReg IPR[8]; // priorities, four interrupts a word, 2 bits each in bits 7:6 of their byte
};

static_assert(offsetof(NVIC_Type, ISER) == 0x000);
static_assert(offsetof(NVIC_Type, ICER) == 0x080);
static_assert(offsetof(NVIC_Type, ISPR) == 0x100);
static_assert(offsetof(NVIC_Type, ICPR) == 0x180);
static_assert(offsetof(NVIC_Type, IPR) == 0x300);

constexpr uint32_t NVIC_BASE = 0xE000E100;
#define NVIC LPC_BLOCK(NVIC_Type, NVIC_BASE)

// System control block: the system control register, whose SLEEPDEEP makes WFI enter the
// power mode PMU PCON selects.
struct SCB_Type {
    IoReg SCR;
};

constexpr uint32_t SCB_SCR_SLEEPDEEP = 1u << 2;
constexpr uint32_t SCB_SCR_BASE = 0xE000ED10;
#define SCB LPC_BLOCK(SCB_Type, SCB_SCR_BASE)

// Device interrupts only (0 to 31). Each is one plain store; the other interrupts are untouched.
inline void NVIC_EnableIRQ(IRQn_Type irq) {
    NVIC->ISER = 1u << (static_cast<uint32_t>(irq) & 0x1F);
}

inline void NVIC_DisableIRQ(IRQn_Type irq) {
    NVIC->ICER = 1u << (static_cast<uint32_t>(irq) & 0x1F);
}

inline void NVIC_SetPendingIRQ(IRQn_Type irq) {
    NVIC->ISPR = 1u << (static_cast<uint32_t>(irq) & 0x1F);
}

inline void NVIC_ClearPendingIRQ(IRQn_Type irq) {
    NVIC->ICPR = 1u << (static_cast<uint32_t>(irq) & 0x1F);
}

// The M0+ implements the top two bits of each priority byte: 0 (highest) to 3. The priority
// registers take word accesses only, so a set is a read-modify-write of the word.
constexpr uint32_t NVIC_PRIO_BITS = 2;

inline void NVIC_SetPriority(IRQn_Type irq, uint32_t priority) {
    const uint32_t n = static_cast<uint32_t>(irq) & 0x1F;
    const uint32_t shift = 8 * (n % 4) + (8 - NVIC_PRIO_BITS);
    const uint32_t mask = ((1u << NVIC_PRIO_BITS) - 1) << shift;
    NVIC->IPR[n / 4] = (NVIC->IPR[n / 4] & ~mask) | ((priority << shift) & mask);
}

inline uint32_t NVIC_GetPriority(IRQn_Type irq) {
    const uint32_t n = static_cast<uint32_t>(irq) & 0x1F;
    return (NVIC->IPR[n / 4] >> (8 * (n % 4) + (8 - NVIC_PRIO_BITS))) &
           ((1u << NVIC_PRIO_BITS) - 1);
}

// SysTick, the core's 24-bit down-counter.
struct SysTick_Type {
    IoReg CTRL;  // ENABLE, TICKINT, CLKSOURCE, COUNTFLAG
    IoReg LOAD;  // reload value, 24 bits
    IoReg VAL;   // current value; any write clears it
    IoReg CALIB; // calibration
};

static_assert(offsetof(SysTick_Type, CALIB) == 0x0C);

constexpr uint32_t SysTick_BASE = 0xE000E010;
#define SysTick LPC_BLOCK(SysTick_Type, SysTick_BASE)
constexpr uint32_t SysTick_CTRL_ENABLE = 1u << 0;
constexpr uint32_t SysTick_CTRL_TICKINT = 1u << 1;
constexpr uint32_t SysTick_CTRL_CLKSOURCE = 1u << 2; // the core clock
constexpr uint32_t SysTick_LOAD_MAX = 0xFFFFFF;

// SysTick interrupting every `ticks` core clock cycles (SysTick_Handler). Returns 1, touching
// nothing, when `ticks` is 0 or does not fit the 24-bit counter; else 0.
inline uint32_t SysTick_Config(uint32_t ticks) {
    if (ticks == 0 || ticks - 1 > SysTick_LOAD_MAX)
        return 1;
    SysTick->LOAD = ticks - 1;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
    return 0;
}

// PRIMASK and the sleep instructions. A host build has no core: the host provides them (the host
// tests' tick stands in for the interrupts).
#if defined(LPC810_HOST)
void enableInterrupts(void);
void disableInterrupts(void);
void waitForInterrupt(void);
#else
inline void enableInterrupts(void) {
    __asm__ volatile("cpsie i" ::: "memory");
}
inline void disableInterrupts(void) {
    __asm__ volatile("cpsid i" ::: "memory");
}
// Sleeps until an interrupt (or with SCB_SCR_SLEEPDEEP, the power mode PMU PCON selects).
inline void waitForInterrupt(void) {
    __asm__ volatile("wfi" ::: "memory");
}
inline void waitForEvent(void) {
    __asm__ volatile("wfe" ::: "memory");
}
#endif
