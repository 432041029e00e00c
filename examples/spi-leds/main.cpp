// A chaser on the eight LEDs of a 74HC595 shift register: one LED lit at a time, QA to QH and
// round again, a step every 100 ms. Each step is one 8-bit SPI transfer; SSEL going high after
// it gives RCLK the rising edge that latches the new pattern onto the outputs.
//
// Wiring: SCK on PIO0_3 to SRCLK, MOSI on PIO0_2 to SER, SSEL on PIO0_1 to RCLK; /OE to ground,
// /SRCLR to VDD; an LED with its resistor from each of QA-QH to ground. The first bit sent ends
// in QH, so bit n of the byte drives Qn (QA = bit 0). PIO0_4 stays free for UART0's TXD.
#include "LPC8xx.h"
#include "mrt.h"
#include "pins.h"
#include "spi.h"
#include "system_LPC8xx.h"

namespace {

constexpr uint32_t SCK_PIN = 3;  // SWCLK until pinsFreeSwd
constexpr uint32_t MOSI_PIN = 2; // SWDIO until pinsFreeSwd
constexpr uint32_t SSEL_PIN = 1;
constexpr uint32_t SPI_RATE = 1000000;
constexpr uint32_t STEP_MS = 100;
constexpr uint32_t LED_COUNT = 8;

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    mrtInit(SystemCoreClock / 1000);
    pinsFreeSwd();
    spiInit(SCK_PIN, MOSI_PIN, SPI_NO_PIN, SSEL_PIN, SPI_RATE, SPI_MODE_0);

    // Against the running tick count, so that the steps keep to their time; the core sleeps
    // between ticks.
    for (uint32_t step = 0, due = 0;; step = (step + 1) % LED_COUNT, due += STEP_MS) {
        while (static_cast<int32_t>(mrt_counter - due) < 0)
            waitForInterrupt();
        const uint8_t pattern = static_cast<uint8_t>(1u << step);
        spiTransferBytes(&pattern, nullptr, 1, 0);
    }
}
