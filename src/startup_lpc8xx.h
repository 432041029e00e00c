#pragma once

#include "linkage.h"

LPC_API_BEGIN

// Entry 1 of the vector table: initialises RAM, runs the clock setup and enters main.
void ResetISR(void);

#if defined(LPC810_STARTUP_SECTION_TABLE)
// Copy `len` bytes of initial values from flash at `romstart` to SRAM at `start`, a word at a
// time; zero `len` bytes from `start`. Lengths are rounded up to whole words.
void data_init(unsigned int romstart, unsigned int start, unsigned int len);
void bss_init(unsigned int start, unsigned int len);
#endif

// Exception and interrupt handlers. Each one that no module defines is an endless default loop.
void NMI_Handler(void);
void HardFault_Handler(void);
void SVCall_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void);
void IntDefaultHandler(void);

void SPI0_IRQHandler(void);
void SPI1_IRQHandler(void);
void UART0_IRQHandler(void);
void UART1_IRQHandler(void);
void UART2_IRQHandler(void);
void I2C_IRQHandler(void);
void SCT_IRQHandler(void);
void MRT_IRQHandler(void);
void CMP_IRQHandler(void);
void WDT_IRQHandler(void);
void BOD_IRQHandler(void);
void WKT_IRQHandler(void);
void PININT0_IRQHandler(void);
void PININT1_IRQHandler(void);
void PININT2_IRQHandler(void);
void PININT3_IRQHandler(void);
void PININT4_IRQHandler(void);
void PININT5_IRQHandler(void);
void PININT6_IRQHandler(void);
void PININT7_IRQHandler(void);

LPC_API_END
