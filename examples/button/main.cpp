// A button on PIO0_1 (to ground, the pin's pull-up keeps it high) toggles the LED on PIO0_2 at
// each press. The press arrives as pin interrupt 0 on the falling edge; the pin's digital filter
// rejects pulses shorter than 3 periods of its clock (255 main clock cycles each), so the short
// spikes of a bouncing contact never reach the edge detector. Between presses the core sleeps.
#include "LPC8xx.h"
#include "gpio.h"
#include "pins.h"

namespace {

constexpr uint32_t BUTTON_PIN = 1;
constexpr uint32_t LED_PIN = 2; // SWDIO until pinsFreeSwd
constexpr uint32_t FILTER_DIVIDER = 255;
constexpr uint32_t FILTER_CLOCKS = 3;
constexpr uint32_t FILTER_CLOCK = 0; // IOCONCLKDIV0

uint32_t led;

} // namespace

extern "C" void PININT0_IRQHandler(void) {
    LPC_PINT->IST = 1u << 0;
    led = led ^ 1u;
    gpioSetValue(0, LED_PIN, led);
}

int main(void) {
    gpioInit();
    pinsFreeSwd();
    gpioSetDir(0, LED_PIN, 1);

    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_IOCON);
    LPC_SYSCON->IOCONCLKDIV[ioconClkDivIndex(FILTER_CLOCK)] = FILTER_DIVIDER;
    LPC_IOCON->PIO0_1 = IOCON_MODE_PULLUP | IOCON_RESERVED_ONE |
                        FILTER_CLOCKS << IOCON_S_MODE_SHIFT | FILTER_CLOCK << IOCON_CLK_DIV_SHIFT;

    LPC_SYSCON->PINTSEL[0] = BUTTON_PIN;
    LPC_PINT->SIENF = 1u << 0; // edge mode from reset: falling edges
    NVIC_EnableIRQ(PININT0_IRQn);

    for (;;) {
        waitForInterrupt();
    }
}
