#pragma once

#include "linkage.h"

#include <stdint.h>

// acmpInit's inputs: the comparator's pins.
constexpr uint32_t ACMP_I1 = 1; // PIO0_0
constexpr uint32_t ACMP_I2 = 2; // PIO0_1

// acmpInit's hysteresis, split evenly around the ladder's voltage.
constexpr uint32_t ACMP_HYSTERESIS_NONE = 0;
constexpr uint32_t ACMP_HYSTERESIS_5MV = 1;
constexpr uint32_t ACMP_HYSTERESIS_10MV = 2;
constexpr uint32_t ACMP_HYSTERESIS_20MV = 3;

// acmpInit's edges of the output that set the edge flag (and request the interrupt).
constexpr uint32_t ACMP_EDGE_FALLING = 0;
constexpr uint32_t ACMP_EDGE_RISING = 1;
constexpr uint32_t ACMP_EDGE_BOTH = 2;

// The ladder's steps: step n is n / 31 of VDD.
constexpr uint32_t ACMP_LADDER_STEPS = 31;

LPC_API_BEGIN

// Powers the comparator up, clocks it and pulses its reset, gives `input` (ACMP_I1 or ACMP_I2)
// its pin and compares it against the voltage ladder at `step` (0 to 31) with `hysteresis`.
// The edge flag starts clear and is set by the output's `edges`.
void acmpInit(uint32_t input, uint32_t step, uint32_t hysteresis, uint32_t edges);

// Moves the ladder to `step` (0 to 31).
void acmpSetLadder(uint32_t step);

// 1 while the input is above the ladder, 0 while below.
uint32_t acmpOutput(void);

// 1 once an edge of those chosen has come since the last acmpClearEdge: the interrupt request.
uint32_t acmpEdge(void);
void acmpClearEdge(void);

// Lets the edge flag interrupt the core: CMP_IRQHandler runs until acmpClearEdge.
void acmpEnableInterrupt(void);

LPC_API_END
