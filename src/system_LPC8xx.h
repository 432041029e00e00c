#pragma once

#include "linkage.h"

#include <stdint.h>

LPC_API_BEGIN

// Core clock in Hz, as last worked out by SystemCoreClockUpdate. Starts at 24000000.
extern uint32_t SystemCoreClock;

// Switches the main clock from the 12 MHz internal RC oscillator to the PLL at 24 MHz. Waits for
// each clock switch and the PLL lock without a time-out.
void SystemInit(void);

// Works out the core clock from the SYSCON clock selection and divider registers.
void SystemCoreClockUpdate(void);

LPC_API_END
