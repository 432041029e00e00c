#pragma once

// The parts of the Cortex-M0+ nested vectored interrupt controller that the firmware uses.
#include "LPC8xx_irqn.h"
#include "lpc_reg.h"

#include <stddef.h>

struct NVIC_Type {
    IoReg ISER; // set-enable: writing 1 to bit n enables device interrupt n
    uint32_t RESERVED0[31];
    IoReg ICER; // clear-enable: writing 1 to bit n disables device interrupt n
};

static_assert(offsetof(NVIC_Type, ISER) == 0x000);
static_assert(offsetof(NVIC_Type, ICER) == 0x080);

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
