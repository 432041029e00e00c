// The demo application: a 1 Hz square wave on PIO0_2 and a greeting line on UART0 each period.
#include "main.h"

#include "LPC8xx.h"
#include "gpio.h"
#include "mrt.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t BAUD_RATE = 115200;
constexpr uint32_t TICKS_PER_SECOND = 1000;
constexpr uint32_t HALF_PERIOD_TICKS = 500;
constexpr uint32_t OUTPUT_PIN_MASK = 1u << 2; // PIO0_2

constexpr uint32_t UART0_TXD_PIN = 4;
constexpr uint32_t UART0_RXD_PIN = 0;
constexpr uint32_t UART0_PINS = pinassign0Uart0(UART0_TXD_PIN, UART0_RXD_PIN);

} // namespace

LPC_API_BEGIN

void configurePins(void) {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM); // no reset pulse for the switch matrix
    LPC_SWM->PINASSIGN0 = UART0_PINS;
    LPC_SWM->PINENABLE0 = PINENABLE0_ONLY_RESET;
}

int main(void) {
    SystemCoreClockUpdate();
    gpioInit();
    uart0Init(BAUD_RATE);
    mrtInit(SystemCoreClock / TICKS_PER_SECOND);
    // After gpioInit's reset pulse and once SWDIO is off PIO0_2.
    configurePins();
    SET_BITS(LPC_GPIO_PORT->DIR0, OUTPUT_PIN_MASK);

    for (;;) {
        LPC_GPIO_PORT->SET0 = OUTPUT_PIN_MASK;
        mrtDelay(HALF_PERIOD_TICKS);
        LPC_GPIO_PORT->CLR0 = OUTPUT_PIN_MASK;
        mrtDelay(HALF_PERIOD_TICKS);
        printf("Hello, LPC810!\n");
    }
}

LPC_API_END
