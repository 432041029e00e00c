// Clock setup: the PLL doubles the 12 MHz internal RC oscillator, and the core clock frequency is
// worked out from the SYSCON selection registers.
#include "system_LPC8xx.h"

#include "LPC8xx.h"
#include "divide.h"

namespace {

// PLL input 12 MHz, M = MSEL + 1 = 2, P = 4: 24 MHz out, the oscillator at 2 * P * 24 = 192 MHz.
constexpr uint32_t SYSPLLCTRL_24MHZ = 1 | (2 << SYSPLLCTRL_PSEL_SHIFT);

// Watchdog oscillator frequencies by FREQSEL, before its divider.
constexpr uint32_t wdtOscHz[16] = {
    0,       500000,  800000,  1100000, 1400000, 1600000, 1800000, 2000000,
    2200000, 2400000, 2600000, 2700000, 2900000, 3100000, 3200000, 3400000,
};

// The PLL input: every selectable source counts as 12 MHz, the reserved one as 0.
uint32_t pllInputHz() {
    return (LPC_SYSCON->SYSPLLCLKSEL & SYSPLLCLKSEL_MASK) == SYSPLLCLKSEL_RESERVED ? 0 : IRC_HZ;
}

} // namespace

LPC_API_BEGIN

uint32_t SystemCoreClock = 24000000;

void SystemInit(void) {
    LPC_SYSCON->SYSAHBCLKCTRL = LPC_SYSCON->SYSAHBCLKCTRL | SYSAHBCLKCTRL_SWM | SYSAHBCLKCTRL_IOCON;

    LPC_SYSCON->SYSPLLCLKSEL = SYSPLLCLKSEL_IRC;
    LPC_SYSCON->SYSPLLCLKUEN = CLKUEN_ENA;
    while ((LPC_SYSCON->SYSPLLCLKUEN & CLKUEN_ENA) == 0) {
    }

    LPC_SYSCON->SYSPLLCTRL = SYSPLLCTRL_24MHZ;
    LPC_SYSCON->PDRUNCFG = LPC_SYSCON->PDRUNCFG & ~PDRUNCFG_SYSPLL;
    while ((LPC_SYSCON->SYSPLLSTAT & SYSPLLSTAT_LOCK) == 0) {
    }

    LPC_SYSCON->MAINCLKSEL = MAINCLKSEL_PLLOUT;
    LPC_SYSCON->MAINCLKUEN = CLKUEN_ENA;
    while ((LPC_SYSCON->MAINCLKUEN & CLKUEN_ENA) == 0) {
    }

    LPC_SYSCON->SYSAHBCLKDIV = 1;
}

void SystemCoreClockUpdate(void) {
    const uint32_t wdtOsc =
        wdtOscHz[(LPC_SYSCON->WDTOSCCTRL >> WDTOSCCTRL_FREQSEL_SHIFT) & WDTOSCCTRL_FREQSEL_MASK];
    const uint32_t wdtDivider = 2 * (LPC_SYSCON->WDTOSCCTRL & WDTOSCCTRL_DIVSEL_MASK) + 2;

    uint32_t mainClock;
    switch (LPC_SYSCON->MAINCLKSEL & MAINCLKSEL_MASK) {
    case MAINCLKSEL_IRC:
        mainClock = IRC_HZ;
        break;
    case MAINCLKSEL_PLLIN:
        mainClock = pllInputHz();
        break;
    case MAINCLKSEL_WDTOSC:
        mainClock = wdtOsc / wdtDivider;
        break;
    default: { // MAINCLKSEL_PLLOUT
        const uint32_t input = pllInputHz();
        mainClock = input != 0 ? ((LPC_SYSCON->SYSPLLCTRL & SYSPLLCTRL_MSEL_MASK) + 1) * input : 0;
        break;
    }
    }

    // A divider of 0 stops the core clock on the chip: 0 Hz.
    SystemCoreClock = divideOrZero(mainClock, LPC_SYSCON->SYSAHBCLKDIV);
}

LPC_API_END
