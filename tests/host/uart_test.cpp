// UART0 set-up and transmit against the recorded bus.
#include "bus.h"
#include "system_LPC8xx.h"
#include "uart.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

// GoogleTest builds a new fixture object for each test, so freshBus() runs before every body. A
// test that plays several scenarios calls bus.reset() itself when it needs to start over.
class UartTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

// The trace lists reads as well as writes, so an added register access must be added here too. The
// block is clocked first (0x400DF gains bit 14 and becomes 0x440DF), since its registers need a
// clock. Reset is bit 3 of PRESETCTRL, written low and then high. The interrupt is masked from the
// start until the divisors and STAT are written, and CFG bit 0, the enable, comes last.
TEST_F(UartTest, InitClocksThenPulsesResetThenSetsDivisorsAndEnablesLast) {
    lpc810::SystemCoreClock = 24000000;
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000400DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00000400);
    lpc810::uart0Init(115200);
    expectTrace(bus.mainTrace(), {
                                     {W, SYSCON_UARTCLKDIV, 0x00000001},
                                     {W, NVIC_ICER, 0x00000008},
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000400DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000440DF},
                                     {R, SYSCON_PRESETCTRL, 0x00000400},
                                     {W, SYSCON_PRESETCTRL, 0x00000400},
                                     {R, SYSCON_PRESETCTRL, 0x00000400},
                                     {W, SYSCON_PRESETCTRL, 0x00000408},
                                     {R, SYSCON_UARTCLKDIV, 0x00000001},
                                     {W, USART0_CFG, 0x00000004},
                                     {W, USART0_BRG, 12},
                                     {W, SYSCON_UARTFRGDIV, 0x000000FF},
                                     {R, SYSCON_UARTFRGDIV, 0x000000FF},
                                     {R, USART0_BRG, 12},
                                     {R, SYSCON_UARTFRGDIV, 0x000000FF},
                                     {W, SYSCON_UARTFRGMULT, 0},
                                     {W, USART0_STAT, 0x00000820},
                                     {W, NVIC_ISER, 0x00000008},
                                     {R, USART0_CFG, 0x00000004},
                                     {W, USART0_CFG, 0x00000005},
                                 });
}

// The two SYSCON registers start as all ones except the bit init has to set, so a lost neighbour
// bit shows in the result. CFG is the opposite case: it is assigned outright, so none of its old
// ones may survive.
TEST_F(UartTest, InitKeepsOtherBitsAndEnablesWhateverCfgHeld) {
    lpc810::SystemCoreClock = 24000000;
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0xFFFFBFFF);
    bus.poke(SYSCON_PRESETCTRL, 0xFFFFFFF7);
    bus.poke(USART0_CFG, 0xFFFFFFFF);
    lpc810::uart0Init(115200);
    EXPECT_EQ(bus.peek(SYSCON_SYSAHBCLKCTRL), 0xFFFFFFFFu);
    EXPECT_EQ(bus.peek(SYSCON_PRESETCTRL), 0xFFFFFFFFu);
    EXPECT_EQ(bus.peek(USART0_CFG), 0x5u);
}

struct BaudCase {
    uint32_t clock, baud;
    uint32_t brg, frgmult;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream &operator<<(std::ostream &os, const BaudCase &c) {
    return os << c.clock << " Hz, " << c.baud << " baud -> BRG " << c.brg << ", UARTFRGMULT "
              << c.frgmult;
}

class BaudTest : public UartTest, public ::testing::WithParamInterface<BaudCase> {};

// For 12 MHz and 115200 baud, 12000000 / 16 = 750000, and 750000 / 115200 truncates to 6, so BRG
// is 5. The fraction is 750000 * 256 / (115200 * 6) = 277, less 256, which gives 21. In the
// out-of-range rows the first quotient is 0, so BRG wraps to 0xFFFFFFFF; BRG + 1 is then a zero
// divisor, and 0 - 256 wraps to 0xFFFFFF00.
INSTANTIATE_TEST_SUITE_P(
    Divisors, BaudTest,
    ::testing::Values(BaudCase{24000000, 115200, 12, 0}, BaudCase{12000000, 115200, 5, 21},
                      BaudCase{24000000, 9600, 155, 0}, BaudCase{24000000, 1500000, 0, 0},
                      BaudCase{24000000, 750001, 0, 255}, BaudCase{24000000, 23, 65216, 0},
                      BaudCase{12000000, 750000, 0, 0},
                      // Outside the valid range: no trap. A zero divisor gives the quotient 0.
                      BaudCase{24000000, 0, 0xFFFFFFFF, 0xFFFFFF00},
                      BaudCase{24000000, 1500001, 0xFFFFFFFF, 0xFFFFFF00},
                      BaudCase{0, 115200, 0xFFFFFFFF, 0xFFFFFF00}));

TEST_P(BaudTest, DivisorsFromTheCoreClock) {
    const BaudCase &c = GetParam();
    // uart0Init takes the clock from this variable and not from the clock registers, so it has to
    // be set before the call.
    lpc810::SystemCoreClock = c.clock;
    lpc810::uart0Init(c.baud);
    EXPECT_EQ(bus.peek(USART0_BRG), c.brg);
    EXPECT_EQ(bus.peek(SYSCON_UARTFRGMULT), c.frgmult);
}

TEST_F(UartTest, SendCharWaitsForTheTransmitter) {
    bus.hold(USART0_STAT, 0x4, 0x4);
    // 0xFF is negative where char is signed. The expected write of 0xFF shows that the value is
    // not sign-extended to 0xFFFFFFFF.
    lpc810::uart0SendChar(static_cast<char>(0xFF));
    expectTrace(bus.mainTrace(), {{R, USART0_STAT, 0x4}, {W, USART0_TXDATA, 0xFF}});

    bus.reset();
    bus.hold(USART0_STAT, 0x4, 0); // never ready
    // Every bit except the held one reads as 1, giving 0xFFFFFFFB, so a wait that tested the wrong
    // bit would end early and show up in the trace.
    bus.poke(USART0_STAT, 0xFFFFFFFF);
    // The wait has no timeout of its own; the bus ends it by throwing BusStop at the 500th read.
    bus.stopAt(R, USART0_STAT, 500);
    EXPECT_THROW(lpc810::uart0SendChar('A'), BusStop);
    expectTrace(bus.mainTrace(), Trace(500, {R, USART0_STAT, 0xFFFFFFFB}));
}

TEST_F(UartTest, SendSendsExactlyLengthBytes) {
    bus.hold(USART0_STAT, 0x4, 0x4);
    char none[] = "x";
    // With length 0 not even the status register is read.
    lpc810::uart0Send(none, 0);
    expectTrace(bus.mainTrace(), {});

    // The zero byte in the middle must be sent like the others, because the length and not a
    // terminator ends the loop. The fourth byte lies beyond the length and must not appear.
    char bytes[] = {0x41, 0x00, 0x42, 0x43};
    lpc810::uart0Send(bytes, 3);
    expectTrace(bus.mainTrace(), {
                                     {R, USART0_STAT, 0x4},
                                     {W, USART0_TXDATA, 0x41},
                                     {R, USART0_STAT, 0x4},
                                     {W, USART0_TXDATA, 0x00},
                                     {R, USART0_STAT, 0x4},
                                     {W, USART0_TXDATA, 0x42},
                                 });
}

TEST_F(UartTest, CharReceivedReadsRxrdyOnceWithoutWaiting) {
    bus.hold(USART0_STAT, 0x1, 0);
    EXPECT_EQ(lpc810::uart0CharReceived(), 0u);
    bus.hold(USART0_STAT, 0x1, 0x1);
    EXPECT_NE(lpc810::uart0CharReceived(), 0u);
    // Both calls add to one trace, so two rows mean one status read per call, even when nothing
    // has arrived.
    expectTrace(bus.mainTrace(), {{R, USART0_STAT, 0x0}, {R, USART0_STAT, 0x1}});
}

TEST_F(UartTest, ReceiveCharWaitsForRxrdyThenReadsRxdata) {
    bus.hold(USART0_STAT, 0x1, 0); // nothing received yet
    bus.poke(USART0_STAT, 0xFFFFFFFF);
    bus.stopAt(R, USART0_STAT, 300);
    EXPECT_THROW(lpc810::uart0ReceiveChar(), BusStop);
    // There is no RXDATA row: the data register must not be read before a character is there.
    expectTrace(bus.mainTrace(), Trace(300, {R, USART0_STAT, 0xFFFFFFFE}));

    bus.reset();
    bus.hold(USART0_STAT, 0x1, 0x1);
    bus.poke(USART0_RXDATA, 0xFF);
    // The cast makes both sides the same char value, whether char is signed or not.
    EXPECT_EQ(lpc810::uart0ReceiveChar(), static_cast<char>(0xFF));
    expectTrace(bus.mainTrace(), {{R, USART0_STAT, 0x1}, {R, USART0_RXDATA, 0xFF}});
}

struct StatusCase {
    uint32_t stat, rxdatstat, result;
};

std::ostream &operator<<(std::ostream &os, const StatusCase &c) {
    return os << std::hex << "STAT 0x" << c.stat << ", RXDATSTAT 0x" << c.rxdatstat;
}

class ReceiveStatusTest : public UartTest, public ::testing::WithParamInterface<StatusCase> {};

// In the last row 0xFFFF81FF has bits 13 and 14 clear, so just the low nine bits, 0x1FF, come
// through; bit 15 and the upper half are dropped.
INSTANTIATE_TEST_SUITE_P(
    Flags, ReceiveStatusTest,
    ::testing::Values(StatusCase{0x1, 0x41, 0x41},
                      StatusCase{0x2001, 0x2000, lpc810::UART0_RX_FRAMING_ERROR}, // a break
                      StatusCase{0x4001, 0x40C1, 0xC1 | lpc810::UART0_RX_PARITY_ERROR},
                      // Reserved and noise bits are not passed on.
                      StatusCase{0x1, 0xFFFF81FF, 0x1FF}));

TEST_P(ReceiveStatusTest, CharacterWithItsErrorFlags) {
    const StatusCase &c = GetParam();
    // The mask covers the whole register, so both status reads return the same value.
    bus.hold(USART0_STAT, 0xFFFFFFFF, c.stat);
    bus.poke(USART0_RXDATSTAT, c.rxdatstat);
    EXPECT_EQ(lpc810::uart0ReceiveCharStatus(), c.result);
    // STAT is read again after the character to look for an overrun. Bit 8 is clear in these
    // cases, so no write follows.
    expectTrace(
        bus.mainTrace(),
        {{R, USART0_STAT, c.stat}, {R, USART0_RXDATSTAT, c.rxdatstat}, {R, USART0_STAT, c.stat}});
}

TEST_F(UartTest, ReceiveCharStatusReportsAndClearsAnOverrun) {
    bus.hold(USART0_STAT, 0x1, 0x1);
    bus.poke(USART0_STAT, 0x101);
    bus.poke(USART0_RXDATSTAT, 0x61);
    EXPECT_EQ(lpc810::uart0ReceiveCharStatus(), 0x61 | lpc810::UART0_RX_OVERRUN);
    // Only 0x100 is written back, not the 0x101 that was read: STAT flags are cleared by writing
    // ones, so the write names the overrun flag alone.
    expectTrace(bus.mainTrace(), {{R, USART0_STAT, 0x101},
                                  {R, USART0_RXDATSTAT, 0x61},
                                  {R, USART0_STAT, 0x101},
                                  {W, USART0_STAT, 0x100}});
}

} // namespace
