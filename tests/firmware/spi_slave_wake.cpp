// SPI0 as a slave (SCK on PIO0_2, MOSI on PIO0_3, MISO on PIO0_0, SSEL on PIO0_1) with its SSA
// interrupt on, sleeping between selections; `wakes` counts them. Only the bus can wake it.
#include "LPC8xx.h"
#include "pins.h"

namespace {

constexpr uint32_t kSpi0 = 0x40058000;
constexpr uint32_t kCfg = 0x00, kStat = 0x08, kIntEnSet = 0x0C;
constexpr uint32_t kSsa = 1u << 4, kEnable = 1u << 0;
constexpr uint32_t kClockSpi0 = 1u << 11, kResetSpi0 = 1u << 0;
constexpr uint32_t kPinAssign3 = 0x4000C00C, kPinAssign4 = 0x4000C010;

volatile uint32_t &reg(uint32_t address) {
    return *reinterpret_cast<volatile uint32_t *>(address);
}

} // namespace

volatile uint32_t wakes;

extern "C" void SPI0_IRQHandler(void) {
    reg(kSpi0 + kStat) = kSsa;
    wakes = wakes + 1;
}

int main(void) {
    enableAndReset(kClockSpi0, kResetSpi0);
    pinsFreeSwd();
    reg(kPinAssign3) = 0x00FFFFFF | 2u << 24;                // SCK
    reg(kPinAssign4) = 0xFF000000 | 1u << 16 | 0u << 8 | 3u; // SSEL, MISO, MOSI
    reg(kSpi0 + kCfg) = kEnable;
    reg(kSpi0 + kIntEnSet) = kSsa;
    NVIC_EnableIRQ(SPI0_IRQn);
    for (;;)
        __asm__ volatile("wfi");
}
