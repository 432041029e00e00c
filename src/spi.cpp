// SPI0 master, polled. Each frame goes out through TXDATCTL with its control bits: its length,
// SSEL asserted, end of transfer on the last, and RXIGNORE when nothing is to be received.
#include "spi.h"

#include "LPC8xx.h"
#include "divide.h"
#include "system_LPC8xx.h"

namespace {

constexpr uint32_t MODE_BITS = SPI_CFG_CPOL | SPI_CFG_CPHA;
static_assert(SPI_MODE_3 == MODE_BITS && SPI_MODE_1 == SPI_CFG_CPHA && SPI_MODE_2 == SPI_CFG_CPOL);

void waitFor(uint32_t flag) {
    while ((LPC_SPI0->STAT & flag) == 0) {
    }
}

template <typename Frame>
void transfer(const Frame *tx, Frame *rx, uint32_t count, uint32_t bits, uint32_t flags) {
    const uint32_t control =
        (bits - 1) << SPI_TXDATCTL_LEN_SHIFT | (rx == nullptr ? SPI_TXDATCTL_RXIGNORE : 0);
    const bool endTransfer = (flags & SPI_KEEP_SELECTED) == 0;
    for (uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        waitFor(SPI_STAT_TXRDY);
        LPC_SPI0->TXDATCTL =
            control | (last && endTransfer ? SPI_TXDATCTL_EOT : 0) | (tx != nullptr ? tx[i] : 0);
        if (rx != nullptr) {
            waitFor(SPI_STAT_RXRDY);
            rx[i] = static_cast<Frame>(LPC_SPI0->RXDAT); // without the SSEL and SOT bits
        }
    }
    if (count != 0 && endTransfer)
        waitFor(SPI_STAT_MSTIDLE);
}

} // namespace

LPC_API_BEGIN

void spiInit(uint32_t sckPin, uint32_t mosiPin, uint32_t misoPin, uint32_t sselPin, uint32_t rate,
             uint32_t mode) {
    enableAndReset(SYSAHBCLKCTRL_SPI0 | SYSAHBCLKCTRL_SWM, PRESETCTRL_SPI0);
    LPC_SWM->PINASSIGN3 = pinassignWith(LPC_SWM->PINASSIGN3, PINASSIGN3_SPI0_SCK_SHIFT, sckPin);
    uint32_t assign4 = LPC_SWM->PINASSIGN4;
    assign4 = pinassignWith(assign4, PINASSIGN4_SPI0_MOSI_SHIFT, mosiPin);
    assign4 = pinassignWith(assign4, PINASSIGN4_SPI0_MISO_SHIFT, misoPin);
    LPC_SWM->PINASSIGN4 = pinassignWith(assign4, PINASSIGN4_SPI0_SSEL_SHIFT, sselPin);
    // The smallest divider that keeps SCK at or below the rate.
    LPC_SPI0->DIV = divideOrZero(SystemCoreClock - 1, rate);
    LPC_SPI0->CFG = SPI_CFG_ENABLE | SPI_CFG_MASTER | (mode & MODE_BITS);
}

void spiTransfer(const uint16_t *tx, uint16_t *rx, uint32_t count, uint32_t bits, uint32_t flags) {
    transfer(tx, rx, count, bits, flags);
}

void spiTransferBytes(const uint8_t *tx, uint8_t *rx, uint32_t length, uint32_t flags) {
    transfer(tx, rx, length, 8, flags);
}

LPC_API_END
