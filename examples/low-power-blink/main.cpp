// Blinks the LED on PIO0_2 at 1 Hz and spends the time between in power-down: the self-wake-up
// timer, on the 10 kHz low-power oscillator, ends each half period with an alarm that wakes the
// chip. Every tenth wake-up it reports on UART0 how often it woke.
#include "LPC8xx.h"
#include "gpio.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t LED_PIN = 2;              // SWDIO until pinsFreeSwd
constexpr uint32_t HALF_PERIOD_TICKS = 5000; // 0.5 s of the low-power oscillator
constexpr uint32_t WAKES_PER_REPORT = 10;

// UART0 finishes the last character before the system clock stops.
void drainUart0() {
    while (!(LPC_USART0->STAT & USART_STAT_TXIDLE)) {
    }
}

} // namespace

extern "C" void WKT_IRQHandler(void) {
    LPC_WKT->CTRL = LPC_WKT->CTRL | WKT_CTRL_ALARMFLAG;
}

int main(void) {
    SystemCoreClockUpdate();
    gpioInit();
    uart0Init(115200);
    pinsUart0(4, 0);
    pinsFreeSwd();
    gpioSetDir(0, LED_PIN, 1);

    LPC_PMU->DPDCTRL = DPDCTRL_LPOSCEN;
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_WKT);
    LPC_WKT->CTRL = WKT_CTRL_CLKSEL_LOWPOWER;
    NVIC_EnableIRQ(WKT_IRQn);

    // Only the timer wakes the chip; it comes back with the analog blocks (the PLL) as they run
    // now.
    LPC_SYSCON->STARTERP1 = STARTERP1_WKT;
    LPC_SYSCON->PDAWAKECFG = LPC_SYSCON->PDRUNCFG;
    LPC_PMU->PCON = PCON_PM_POWERDOWN;
    SCB->SCR = SCB_SCR_SLEEPDEEP;

    printf("sleeping in power-down\n");
    uint32_t led = 0;
    for (uint32_t wakes = 1;; ++wakes) {
        drainUart0();
        LPC_WKT->COUNT = HALF_PERIOD_TICKS;
        waitForInterrupt();
        led = led ^ 1u;
        gpioSetValue(0, LED_PIN, led);
        if (wakes % WAKES_PER_REPORT == 0)
            printf("woke %u times\n", wakes);
    }
}
