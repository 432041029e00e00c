// Blinks PIO0_3 at 5 Hz and counts the blinks on UART0: one line per blink, the count printed
// with printf and, every tenth, a summary formatted with sprintf first.
#include "LPC8xx.h"
#include "gpio.h"
#include "mrt.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t LED_PIN = 3; // SWCLK until pinsFreeSwd
constexpr uint32_t HALF_PERIOD_MS = 100;

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    gpioInit();
    uart0Init(115200);
    mrtInit(SystemCoreClock / 1000);
    pinsUart0(4, 0);
    pinsFreeSwd();
    gpioSetDir(0, LED_PIN, 1);

    char summary[32] = {0}; // cleared by a call to memset, which the library provides
    for (int count = 1;; ++count) {
        gpioSetValue(0, LED_PIN, 1);
        mrtDelay(HALF_PERIOD_MS);
        gpioSetValue(0, LED_PIN, 0);
        mrtDelay(HALF_PERIOD_MS);
        printf("%d\n", count);
        if (count % 10 == 0) {
            sprintf(summary, "%d blinks, %d s", count, count / 5);
            printf("%s\n", summary);
        }
    }
}
