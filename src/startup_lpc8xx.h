#pragma once

#include "LPC8xx_irqn.h"
#include "linkage.h"

LPC_API_BEGIN

// Entry 1 of the vector table: initialises RAM, runs the clock setup and enters main.
void ResetISR(void);

// The section-table start-up's RAM routines. Copy `len` bytes of initial values from flash at
// `romstart` to SRAM at `start`, a word at a time; zero `len` bytes from `start`. Lengths are
// rounded up to whole words.
void data_init(unsigned int romstart, unsigned int start, unsigned int len);
void bss_init(unsigned int start, unsigned int len);

// Exception and interrupt handlers. Each one that no module defines is an endless default loop.
void NMI_Handler(void);
void HardFault_Handler(void);
void SVCall_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void);
void IntDefaultHandler(void);

#define LPC810_IRQ_HANDLER(number, name) void name##_IRQHandler(void);
LPC810_DEVICE_IRQS(LPC810_IRQ_HANDLER, LPC810_SKIP_RESERVED)
#undef LPC810_IRQ_HANDLER

LPC_API_END
