// The width of each high pulse on PIO0_1, measured by the SCT's captures at its two edges and
// printed on UART0 (115200 baud, 8N1, TXD on PIO0_4) in system clock cycles and microseconds.
// The pin's pull-down holds it low between pulses and while nothing drives it.
//
// Wiring: the pulse source to PIO0_1, its ground to the chip's.
#include "LPC8xx.h"
#include "pins.h"
#include "printf.h"
#include "sct.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t INPUT_PIN = 1;
constexpr uint32_t TXD_PIN = 4;
constexpr uint32_t NO_PIN = 0xFF;
constexpr uint32_t BAUD_RATE = 115200;

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(BAUD_RATE);
    pinsUart0(TXD_PIN, NO_PIN);
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_IOCON);
    LPC_IOCON->PIO0_1 = IOCON_MODE_PULLDOWN | IOCON_RESERVED_ONE;
    sctCaptureInit(INPUT_PIN);
    const uint32_t cyclesPerUs = SystemCoreClock / 1000000;

    for (;;) {
        uint32_t cycles = 0;
        if (sctCaptureRead(&cycles))
            printf("pulse %u cycles, %u us\n", unsigned(cycles), unsigned(cycles / cyclesPerUs));
    }
}
