// SPI0 as a master in loopback at SCK = 24 MHz / 4: SCK on PIO0_2, MOSI on PIO0_3, SSEL on
// PIO0_1. A transfer of 16 bytes sent as TXRDY allows and read as RXRDY allows, then three
// frames written ahead of any read (the master stalls on the full RXDAT), then one frame whose
// RXRDY interrupt ends a WFI. The sums of what came back are left in `received`, `stalled` and
// `byIrq`; then the core sleeps for good.
#include "LPC8xx.h"
#include "pins.h"

namespace {

constexpr uint32_t kSpi0 = 0x40058000;
constexpr uint32_t kCfg = 0x00, kDiv = 0x24, kStat = 0x08, kIntEnSet = 0x0C, kIntEnClr = 0x10,
                   kRxDat = 0x14, kTxDatCtl = 0x18;
constexpr uint32_t kRxRdy = 1u << 0, kTxRdy = 1u << 1, kStalled = 1u << 6, kMstIdle = 1u << 8;
constexpr uint32_t kEnableMasterLoop = 1u << 0 | 1u << 2 | 1u << 7;
constexpr uint32_t kEot = 1u << 20, kLen8 = 7u << 24;
constexpr uint32_t kClockSpi0 = 1u << 11, kResetSpi0 = 1u << 0;
constexpr uint32_t kPinAssign3 = 0x4000C00C, kPinAssign4 = 0x4000C010;

volatile uint32_t &reg(uint32_t address) {
    return *reinterpret_cast<volatile uint32_t *>(address);
}

volatile uint32_t &spi(uint32_t offset) {
    return reg(kSpi0 + offset);
}

void waitFor(uint32_t bits) {
    while ((spi(kStat) & bits) != bits) {
    }
}

} // namespace

volatile uint32_t received, stalled, byIrq;

extern "C" void SPI0_IRQHandler(void) {
    byIrq = spi(kRxDat) & 0xFFFF;
    spi(kIntEnClr) = kRxRdy;
}

int main(void) {
    enableAndReset(kClockSpi0, kResetSpi0);
    pinsFreeSwd();
    reg(kPinAssign3) = 0x00FFFFFF | 2u << 24;      // SCK
    reg(kPinAssign4) = 0xFF000000 | 1u << 16 | 3u; // SSEL, no MISO, MOSI
    spi(kDiv) = 3;
    spi(kCfg) = kEnableMasterLoop;

    unsigned sent = 0, got = 0;
    while (got < 16) {
        if (sent < 16 && (spi(kStat) & kTxRdy)) {
            spi(kTxDatCtl) = kLen8 | (sent == 15 ? kEot : 0) | ((sent * 37 + 11) & 0xFF);
            ++sent;
        }
        if (spi(kStat) & kRxRdy) {
            received = received * 31 + (spi(kRxDat) & 0xFFFF);
            ++got;
        }
    }

    // The first frame fills RXDAT, the second waits behind it in the shifter, the third in the
    // holding register: a fourth would wait for TXRDY for ever.
    for (unsigned i = 0; i < 3; ++i) {
        waitFor(kTxRdy);
        spi(kTxDatCtl) = kLen8 | (i == 2 ? kEot : 0) | (0xC0 + i);
    }
    waitFor(kStalled);
    for (unsigned i = 0; i < 3; ++i) {
        waitFor(kRxRdy);
        stalled = stalled * 31 + (spi(kRxDat) & 0xFFFF);
    }
    waitFor(kMstIdle);

    spi(kIntEnSet) = kRxRdy;
    NVIC_EnableIRQ(SPI0_IRQn);
    spi(kTxDatCtl) = kLen8 | kEot | 0x5A;
    while (byIrq == 0)
        __asm__ volatile("wfi");
    for (;;)
        __asm__ volatile("wfi");
}
