// Clock setup: the PLL doubles the 12 MHz internal RC oscillator, and the core clock frequency is
// worked out from the SYSCON selection registers.
#include "system_LPC8xx.h"

#include "LPC8xx.h"
#include "divide.h"

namespace {

// PLL input 12 MHz, M = MSEL + 1 = 2, P = 4: 24 MHz out, the oscillator at 2 * P * 24 = 192 MHz.
constexpr uint32_t SYSPLLCTRL_24MHZ = 1 | (2 << SYSPLLCTRL_PSEL_SHIFT);

// Watchdog oscillator frequencies by FREQSEL, before its divider, in steps of 100 kHz: every
// entry is a multiple of it, and bytes keep the table a quarter the size.
constexpr uint32_t WDT_OSC_STEP_HZ = 100000;
constexpr uint8_t wdtOscSteps[16] = {0, 5, 8, 11, 14, 16, 18, 20, 22, 24, 26, 27, 29, 31, 32, 34};

// The PLL input: every selectable source counts as 12 MHz, the reserved one as 0.
uint32_t pllInputHz() {
    return (LPC_SYSCON->SYSPLLCLKSEL & SYSPLLCLKSEL_MASK) == SYSPLLCLKSEL_RESERVED ? 0 : IRC_HZ;
}

} // namespace

LPC_API_BEGIN

uint32_t SystemCoreClock = 24000000;

void SystemInit(void) {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM | SYSAHBCLKCTRL_IOCON);

    LPC_SYSCON->SYSPLLCLKSEL = SYSPLLCLKSEL_IRC;
    LPC_SYSCON->SYSPLLCLKUEN = CLKUEN_ENA;
    while ((LPC_SYSCON->SYSPLLCLKUEN & CLKUEN_ENA) == 0) {
    }

    LPC_SYSCON->SYSPLLCTRL = SYSPLLCTRL_24MHZ;
    CLEAR_BITS(LPC_SYSCON->PDRUNCFG, PDRUNCFG_SYSPLL);
    while ((LPC_SYSCON->SYSPLLSTAT & SYSPLLSTAT_LOCK) == 0) {
    }

    LPC_SYSCON->MAINCLKSEL = MAINCLKSEL_PLLOUT;
    LPC_SYSCON->MAINCLKUEN = CLKUEN_ENA;
    while ((LPC_SYSCON->MAINCLKUEN & CLKUEN_ENA) == 0) {
    }

    LPC_SYSCON->SYSAHBCLKDIV = 1;
}

void SystemCoreClockUpdate(void) {
    const uint32_t wdtOsc = wdtOscSteps[(LPC_SYSCON->WDTOSCCTRL >> WDTOSCCTRL_FREQSEL_SHIFT) &
                                        WDTOSCCTRL_FREQSEL_MASK] *
                            WDT_OSC_STEP_HZ;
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
