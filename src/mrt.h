#pragma once

#include "linkage.h"

#include <stdint.h>

LPC_API_BEGIN

// Ticks counted by the MRT interrupt since the last mrtInit or mrtDelay.
extern volatile uint32_t mrt_counter;

// Starts MRT channel 0 in repeat mode with an interval of `delay` system clock cycles (non-zero,
// below 0x80000000), zeroes the tick count and enables the MRT interrupt.
void mrtInit(uint32_t delay);

// Zeroes the tick count and busy-waits until `ticks` ticks have been counted. Thread mode only.
void mrtDelay(uint32_t ticks);

// Acknowledges channel 0 and counts one tick.
void MRT_IRQHandler(void);

LPC_API_END
