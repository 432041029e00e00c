// The SPI0 master against the recorded bus: the set-up, and the frames of a transfer with
// their control bits as TXDATCTL receives them.
#include "bus.h"
#include "spi.h"
#include "system_LPC8xx.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

// Bits of SPI0_STAT: room for a frame to send, a received frame waiting, and the master idle.
constexpr uint32_t TXRDY = 0x002, RXRDY = 0x001, MSTIDLE = 0x100;
// Control bits that travel in the same TXDATCTL word as the data: EOT releases SSEL after the
// frame, and RXIGNORE lets the master go on without its received data being read.
constexpr uint32_t EOT = 1u << 20, RXIGNORE = 1u << 22;
// The length field holds the number of bits less one, so 7 stands for 8 bits.
constexpr uint32_t LEN8 = 7u << 24;

class SpiTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

TEST_F(SpiTest, InitClocksPulsesResetRoutesThePinsThenEnablesAMaster) {
    lpc810::SystemCoreClock = 12000000;
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00000FFF);
    bus.poke(SWM_PINASSIGN3, 0x00112233); // the other functions stay where they are
    bus.poke(SWM_PINASSIGN4, 0x44FFFFFF);
    // The arguments are SCK, MOSI, MISO and SSEL. SCK goes to the top byte of PINASSIGN3 and the
    // others to the low three bytes of PINASSIGN4, whose 0x44 has to survive. CFG comes last, so
    // that the master is enabled only once its pins and divider are in place.
    lpc810::spiInit(3, 2, 0, 1, 1000000, SPI_MODE_0);
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000008DF},
                                     {R, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {W, SYSCON_PRESETCTRL, 0x00000FFE},
                                     {R, SYSCON_PRESETCTRL, 0x00000FFE},
                                     {W, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {R, SWM_PINASSIGN3, 0x00112233},
                                     {W, SWM_PINASSIGN3, 0x03112233},
                                     {R, SWM_PINASSIGN4, 0x44FFFFFF},
                                     {W, SWM_PINASSIGN4, 0x44010002},
                                     {W, SPI0_DIV, 11},
                                     {W, SPI0_CFG, 0x05},
                                 });
}

TEST_F(SpiTest, InitLeavesSignalsWithoutAPinUnassigned) {
    // Starting from zeros rather than the unassigned value proves that the 0xFF bytes for MISO and
    // SSEL are really written.
    bus.poke(SWM_PINASSIGN4, 0x00000000);
    lpc810::spiInit(3, 2, SPI_NO_PIN, SPI_NO_PIN, 1000000, SPI_MODE_0);
    EXPECT_EQ(bus.peek(SWM_PINASSIGN4), 0x00FFFF02u);
}

TEST_F(SpiTest, InitSetsTheModeAndNothingElseInCfg) {
    // The mode occupies bits 5:4 beside enable and master (0x05). The all-ones mode must be masked
    // to those two bits, or it would switch on unrelated options.
    const std::pair<uint32_t, uint32_t> cases[] = {{SPI_MODE_0, 0x05},
                                                   {SPI_MODE_1, 0x15},
                                                   {SPI_MODE_2, 0x25},
                                                   {SPI_MODE_3, 0x35},
                                                   {0xFFFFFFFF, 0x35}};
    for (auto [mode, cfg] : cases) {
        bus.reset();
        lpc810::spiInit(0, 1, 2, 3, 1000000, mode);
        EXPECT_EQ(bus.peek(SPI0_CFG), cfg) << "mode 0x" << std::hex << mode;
    }
}

// One divider example: the SCK rate asked for at a given core clock, and the DIV value expected,
// which is the division factor less one.
struct DivCase {
    uint32_t clock, rate, div;
};

// GoogleTest prints the parameter through this operator when a case fails; without it the message
// would show raw bytes.
std::ostream &operator<<(std::ostream &os, const DivCase &c) {
    return os << c.clock << " Hz, " << c.rate << " Hz SCK -> DIV " << c.div;
}

class SpiDivTest : public SpiTest, public ::testing::WithParamInterface<DivCase> {};

INSTANTIATE_TEST_SUITE_P(Divisors, SpiDivTest,
                         ::testing::Values(DivCase{12000000, 1000000, 11},
                                           DivCase{12000000, 12000000, 0},
                                           DivCase{24000000, 7000000, 3}, // 6 MHz, not 8
                                           DivCase{30000000, 4000000, 7}, // 3.75 MHz
                                           DivCase{24000000, 24000001, 0},
                                           DivCase{12000000, 184, 65217},
                                           DivCase{12000000, 4000000, 2}));

// The factor is rounded up so that SCK never exceeds the rate asked for: 24 MHz / 7 MHz is 3.43,
// which becomes 4 and DIV 3. A rate above the clock gives factor 1 and DIV 0, and 12 MHz / 184 Hz
// becomes 65218, whose DIV of 65217 still fits in 16 bits.
TEST_P(SpiDivTest, DividerFromTheCoreClock) {
    const DivCase &c = GetParam();
    lpc810::SystemCoreClock = c.clock;
    lpc810::spiInit(0, 1, 2, 3, c.rate, SPI_MODE_0);
    EXPECT_EQ(bus.peek(SPI0_DIV), c.div);
}

TEST_F(SpiTest, ByteTransferReceivesEachFrameAndEndsOnTheLast) {
    bus.hold(SPI0_STAT, TXRDY | RXRDY | MSTIDLE, TXRDY | RXRDY | MSTIDLE);
    // The first word has status bits set above the data, which must not reach the byte buffer.
    bus.sequence(SPI0_RXDAT, {0x001100FF, 0x000000EF, 0x00000040});
    const uint8_t tx[] = {0x9F, 0x00, 0x00};
    // The fourth byte lies beyond the transfer's length and keeps 0x55 unless the driver writes
    // too far.
    uint8_t rx[4] = {0, 0, 0, 0x55};
    lpc810::spiTransferBytes(tx, rx, 3, 0);
    const uint32_t ready = TXRDY | RXRDY | MSTIDLE;
    // Each frame is received before the next is sent, so the receiver cannot overrun. EOT appears
    // only on the third frame, and the last status read is the wait for the master to go idle.
    expectTrace(bus.mainTrace(), {
                                     {R, SPI0_STAT, ready},
                                     {W, SPI0_TXDATCTL, LEN8 | 0x9F},
                                     {R, SPI0_STAT, ready},
                                     {R, SPI0_RXDAT, 0x001100FF},
                                     {R, SPI0_STAT, ready},
                                     {W, SPI0_TXDATCTL, LEN8 | 0x00},
                                     {R, SPI0_STAT, ready},
                                     {R, SPI0_RXDAT, 0x000000EF},
                                     {R, SPI0_STAT, ready},
                                     {W, SPI0_TXDATCTL, LEN8 | EOT | 0x00},
                                     {R, SPI0_STAT, ready},
                                     {R, SPI0_RXDAT, 0x00000040},
                                     {R, SPI0_STAT, ready},
                                 });
    EXPECT_EQ(rx[0], 0xFF);
    EXPECT_EQ(rx[1], 0xEF);
    EXPECT_EQ(rx[2], 0x40);
    EXPECT_EQ(rx[3], 0x55);
}

// Without a receive buffer every frame is sent with RXIGNORE and RXDAT is never read; the call
// returns only once the master is idle, with SSEL released.
TEST_F(SpiTest, SendOnlyIgnoresReceiveAndWaitsForTheMasterToGoIdle) {
    // The leading 0 costs one extra poll before the first frame. The third TXRDY and the 0 after
    // it both lack MSTIDLE, so the final wait must look at that bit and not at room in the
    // transmitter.
    bus.sequence(SPI0_STAT, {0, TXRDY, TXRDY, TXRDY, 0, MSTIDLE});
    const uint8_t tx[] = {0x01, 0x80};
    lpc810::spiTransferBytes(tx, nullptr, 2, 0);
    expectTrace(bus.mainTrace(), {
                                     {R, SPI0_STAT, 0},
                                     {R, SPI0_STAT, TXRDY},
                                     {W, SPI0_TXDATCTL, LEN8 | RXIGNORE | 0x01},
                                     {R, SPI0_STAT, TXRDY},
                                     {W, SPI0_TXDATCTL, LEN8 | RXIGNORE | EOT | 0x80},
                                     {R, SPI0_STAT, TXRDY},
                                     {R, SPI0_STAT, 0},
                                     {R, SPI0_STAT, MSTIDLE},
                                 });
}

TEST_F(SpiTest, ReceiveOnlySendsZerosAndWaitsForEachFrame) {
    // The second status still lacks RXRDY, so RXDAT may only be read after another poll. RXIGNORE
    // has to be absent here, since otherwise no frame would arrive to wait for.
    bus.sequence(SPI0_STAT, {TXRDY, TXRDY, RXRDY | TXRDY, TXRDY | MSTIDLE});
    bus.sequence(SPI0_RXDAT, {0xC2});
    uint8_t rx = 0;
    lpc810::spiTransferBytes(nullptr, &rx, 1, 0);
    expectTrace(bus.mainTrace(), {
                                     {R, SPI0_STAT, TXRDY},
                                     {W, SPI0_TXDATCTL, LEN8 | EOT},
                                     {R, SPI0_STAT, TXRDY},
                                     {R, SPI0_STAT, RXRDY | TXRDY},
                                     {R, SPI0_RXDAT, 0xC2},
                                     {R, SPI0_STAT, TXRDY | MSTIDLE},
                                 });
    EXPECT_EQ(rx, 0xC2);
}

// Without EOT on the last frame SSEL stays asserted, so a later call can continue the same
// transaction, for example a command followed by its data. The call may return while the last
// frame is still being shifted out.
TEST_F(SpiTest, KeepSelectedLeavesOutTheEndOfTransferAndTheWait) {
    bus.hold(SPI0_STAT, TXRDY, TXRDY); // never idle: a wait for it would not end
    const uint8_t command[] = {0x03, 0x00};
    lpc810::spiTransferBytes(command, nullptr, 2, SPI_KEEP_SELECTED);
    expectTrace(bus.mainTrace(), {
                                     {R, SPI0_STAT, TXRDY},
                                     {W, SPI0_TXDATCTL, LEN8 | RXIGNORE | 0x03},
                                     {R, SPI0_STAT, TXRDY},
                                     {W, SPI0_TXDATCTL, LEN8 | RXIGNORE | 0x00},
                                 });
}

// A length of 0 returns before the first status poll, so null buffers are fine and no frame or EOT
// goes out.
TEST_F(SpiTest, NothingToSendTouchesNothing) {
    lpc810::spiTransferBytes(nullptr, nullptr, 0, 0);
    lpc810::spiTransfer(nullptr, nullptr, 0, 16, 0);
    expectTrace(bus.mainTrace(), {});
}

// A single frame of the given length: tx and the expected TXDATCTL word on the way out, the raw
// RXDAT word and the value expected from it on the way in.
struct FrameCase {
    uint32_t bits;
    uint16_t tx;
    uint32_t rxdat;
    uint16_t rx;
    uint32_t txdatctl;
};

std::ostream &operator<<(std::ostream &os, const FrameCase &c) {
    return os << c.bits << "-bit frame";
}

class SpiFrameTest : public SpiTest, public ::testing::WithParamInterface<FrameCase> {};

// RXDAT carries the SSEL state in bit 16 and the start of transfer in bit 20 beside the frame.
INSTANTIATE_TEST_SUITE_P(Lengths, SpiFrameTest,
                         ::testing::Values(FrameCase{1, 0x0001, 0x00110001, 0x0001, 0x00100001},
                                           FrameCase{8, 0x00A5, 0x0011005A, 0x005A, 0x071000A5},
                                           FrameCase{12, 0x0ABC, 0x00100CBA, 0x0CBA, 0x0B100ABC},
                                           FrameCase{16, 0xFFFF, 0x0011ABCD, 0xABCD, 0x0F10FFFF}));

TEST_P(SpiFrameTest, LengthInTheControlBitsAndTheFrameOnlyInTheData) {
    const FrameCase &c = GetParam();
    bus.hold(SPI0_STAT, 0x1FF, TXRDY | RXRDY | MSTIDLE);
    bus.sequence(SPI0_RXDAT, {c.rxdat});
    uint16_t rx = 0;
    // The lone frame is also the last, so EOT is in each expected word: for 12 bits, 11 << 24 |
    // EOT | 0xABC is 0x0B100ABC. RXIGNORE is missing because a receive buffer is given.
    lpc810::spiTransfer(&c.tx, &rx, 1, c.bits, 0);
    EXPECT_EQ(bus.peek(SPI0_TXDATCTL), c.txdatctl);
    EXPECT_EQ(rx, c.rx);
}

TEST_F(SpiTest, WordTransferEndsOnTheLastFrameOnly) {
    bus.hold(SPI0_STAT, 0x1FF, TXRDY | MSTIDLE);
    const uint16_t tx[] = {0x0123, 0x0456, 0x0789};
    lpc810::spiTransfer(tx, nullptr, 3, 12, 0);
    // Only the writes are compared, which keeps the number of status polls out of this test. 0x0B4
    // is the 12-bit length with RXIGNORE, and 0x0B5 adds EOT.
    Trace writes;
    for (const Access &a : bus.mainTrace())
        if (a.op == W)
            writes.push_back(a);
    expectTrace(writes, {
                            {W, SPI0_TXDATCTL, 0x0B400123},
                            {W, SPI0_TXDATCTL, 0x0B400456},
                            {W, SPI0_TXDATCTL, 0x0B500789},
                        });
}

TEST_F(SpiTest, WaitsForTheTransmitterBeforeTheFirstFrame) {
    // TXRDY is held at 0, so the driver would poll for ever; stopAt ends it by throwing at the
    // 200th read. The trace must then hold those 200 reads and no write, which shows that nothing
    // is sent before there is room.
    bus.hold(SPI0_STAT, TXRDY, 0);
    bus.stopAt(R, SPI0_STAT, 200);
    const uint8_t tx = 0x11;
    EXPECT_THROW(lpc810::spiTransferBytes(&tx, nullptr, 1, 0), BusStop);
    expectTrace(bus.mainTrace(), Trace(200, {R, SPI0_STAT, 0}));
}

} // namespace
