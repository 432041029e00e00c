#include "chip_fixture.h"

#include <cmath>

namespace lpc810sim {
namespace {

constexpr uint32_t kRxRdy = 1u << 0, kRxIdle = 1u << 1, kTxRdy = 1u << 2, kTxIdle = 1u << 3,
                   kOverrun = 1u << 8, kRxBrk = 1u << 10, kDeltaRxBrk = 1u << 11, kStart = 1u << 12,
                   kFramErr = 1u << 13, kParityErr = 1u << 14;
constexpr uint32_t U_INTENSET = USART0 + 0x0C, U_INTENCLR = USART0 + 0x10, U_RXDATA = USART0 + 0x14,
                   U_RXDATSTAT = USART0 + 0x18, U_INTSTAT = USART0 + 0x24;
constexpr uint32_t k8N1 = 0x04, k7E2 = 0x60, k8E1 = 0x24, k8O1 = 0x34, k8N2 = 0x44;
constexpr double kBaud = 24e6 / 208; // BRG 12 from 24 MHz

FrameFormat frame(unsigned data, FrameFormat::Parity parity, unsigned stop) {
    return FrameFormat{data, parity, stop};
}
constexpr auto N = FrameFormat::Parity::None, E = FrameFormat::Parity::Even,
               O = FrameFormat::Parity::Odd;

struct UsartTest : ChipTest {
    std::vector<PinChange> txd;
    std::string received;
    int framingErrors = 0;

    UsartTest() {
        chip.pins().onChange([this](const PinChange &c) {
            if (c.pin == 4)
                txd.push_back(c);
        });
    }
    void setUp(bool pll, uint32_t brg, uint32_t mult, uint32_t shape = k8N1) {
        if (pll) {
            wr(SYSPLLCTRL, 0x41);
            wr(PDRUNCFG, 0xED70);
            wr(MAINCLKSEL, 3);
            wr(MAINCLKUEN, 1);
        }
        wr(UARTCLKDIV, 1);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
        wr(U_CFG, shape);
        wr(U_BRG, brg);
        wr(UARTFRGDIV, 0xFF);
        wr(UARTFRGMULT, mult);
        wr(U_CFG, shape | 1);
        wr(PINASSIGN0, 0xFFFF0004); // U0_TXD on PIO0_4, U0_RXD on PIO0_0
    }
    // Sends `text` the way uart0SendChar does: waits for TXRDY, then writes TXDATA.
    void send(const std::string &text) {
        for (char c : text) {
            while (!(rd(U_STAT) & kTxRdy))
                at(chip.scheduler().nextDue());
            wr(U_TXDATA, uint8_t(c));
        }
        while (!(rd(U_STAT) & kTxIdle))
            at(chip.scheduler().nextDue());
    }
    Lpc810::TerminalPort &listen(double baud, std::string *out, int *errors,
                                 const FrameFormat &format = {}) {
        return chip.attachTerminal(
            4, 0, baud, format,
            Terminal::Hooks{[out](uint8_t b, double) { *out += char(b); },
                            [errors](Terminal::Error, double) { ++*errors; }});
    }
    // Moves time on until the receiver holds a character, or `limit` cycles from now.
    bool awaitRx(uint64_t limit = 100000) {
        uint64_t end = now() + limit;
        while (!(rd(U_STAT) & kRxRdy) && now() < end)
            at(std::min(chip.scheduler().nextDue(), end));
        return (rd(U_STAT) & kRxRdy) != 0;
    }
};

struct RateCase {
    bool pll;
    uint32_t brg, mult;
    double baud;
};

void PrintTo(const RateCase &c, std::ostream *os) {
    *os << (c.pll ? "PLL" : "IRC") << " BRG " << c.brg << " MULT " << c.mult;
}

class UsartRate : public UsartTest, public ::testing::WithParamInterface<RateCase> {};

// Bit edges of "U" (alternating bits) are one bit time apart at the programmed rate.
TEST_P(UsartRate, TxdTogglesAtTheProgrammedRate) {
    const RateCase &c = GetParam();
    setUp(c.pll, c.brg, c.mult);
    listen(c.baud, &received, &framingErrors);
    send("U");
    ASSERT_EQ(txd.size(), 10u); // start 0, 10101010, stop 1: every boundary is an edge
    for (size_t i = 1; i < txd.size(); ++i) {
        EXPECT_NE(txd[i].level, txd[i - 1].level);
        EXPECT_NEAR(txd[i].seconds - txd[i - 1].seconds, 1.0 / c.baud, 1e-12) << i;
    }
    EXPECT_EQ(received, "U") << "the stop bit is sampled before the line goes idle";
    EXPECT_EQ(framingErrors, 0);
}

INSTANTIATE_TEST_SUITE_P(Divisors, UsartRate,
                         ::testing::Values(RateCase{true, 12, 0, 24e6 / 208},
                                           RateCase{false, 5, 21, 12e6 * 256 / 277 / 96},
                                           RateCase{true, 155, 0, 24e6 / 16 / 156},
                                           RateCase{true, 0, 255, 24e6 * 256 / 511 / 16}));

// Each TXD edge is at its exact bit boundary, counted from the start bit (the pin change says
// so), and the pin reads the new level from the first core cycle at or after it, not a cycle
// sooner or later: with 103.875 cycles a bit (12 MHz, BRG 5, MULT 21) the fractions show.
TEST_F(UsartTest, EveryTxdEdgeIsReadFromTheFirstCycleAtOrAfterItsBoundary) {
    setUp(false, 5, 21);
    wr(DIR0, 0);
    at(1000);
    wr(U_TXDATA, 'U'); // start 0, then 1 0 1 0 1 0 1 0, stop 1
    const double bitCycles = 16.0 * 6 * (1 + 21.0 / 256);
    for (unsigned i = 1; i < 10; ++i) {
        double boundary = 1000 + i * bitCycles;
        auto first = uint64_t(std::ceil(boundary));
        bool level = i % 2 == 1; // bit i - 1 of 0x55 after the start bit
        at(first - 1);
        EXPECT_EQ((rd(PIN0) >> 4) & 1, uint32_t(!level)) << "edge " << i << ", a cycle before";
        at(first);
        EXPECT_EQ((rd(PIN0) >> 4) & 1, uint32_t(level)) << "edge " << i << ", at it";
        ASSERT_EQ(txd.size(), i + 1);
        EXPECT_NEAR(txd[i].seconds * 12e6, boundary, 1e-6) << "edge " << i;
    }
}

TEST_F(UsartTest, TxdataIsIgnoredWhileDisabled) {
    setUp(false, 5, 21);
    wr(U_CFG, k8N1); // ENABLE clear
    wr(U_TXDATA, 'A');
    at(now() + 5000);
    EXPECT_TRUE(txd.empty()) << "nothing goes out";
    wr(U_CFG, k8N1 | 1);
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), kTxRdy | kTxIdle) << "and nothing was held";
    at(now() + 5000);
    EXPECT_TRUE(txd.empty());
}

TEST_F(UsartTest, HoldingRegisterKeepsTheLineBusyBackToBack) {
    setUp(true, 12, 0);
    wr(U_TXDATA, 'A');
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), kTxRdy) << "shift register took it";
    wr(U_TXDATA, 'B');
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), 0u);
    uint64_t frame = 10 * 208;
    at(now() + frame - 1);
    EXPECT_EQ(rd(U_STAT) & kTxRdy, 0u);
    at(now() + 1);
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), kTxRdy);
    at(now() + frame);
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), kTxRdy | kTxIdle);
    wr(U_STAT, 0x820);
    EXPECT_EQ(rd(U_STAT) & (kTxRdy | kTxIdle), kTxRdy | kTxIdle) << "not write-1-to-clear";
}

TEST_F(UsartTest, TerminalDecodesTheLineAndReportsFramingErrors) {
    setUp(true, 12, 0);
    std::string wrong;
    int wrongErrors = 0;
    Lpc810::TerminalPort &right = listen(115200, &received, &framingErrors);
    Lpc810::TerminalPort &slow = listen(57600, &wrong, &wrongErrors); // at half the rate
    send("Hello, LPC810!\n");
    at(now() + 24000); // the slow terminal's last frame ends 1 ms later at the latest
    EXPECT_EQ(received, "Hello, LPC810!\n");
    EXPECT_EQ(framingErrors, 0);
    EXPECT_NE(wrong, "Hello, LPC810!\n");
    EXPECT_GT(wrongErrors, 0);
    EXPECT_EQ(right.received(), received.size());
    EXPECT_EQ(slow.received(), wrong.size() + size_t(wrongErrors)) << "bytes and errors";
}

TEST_F(UsartTest, NothingIsSentWithoutTheUartClock) {
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
    wr(U_CFG, 0x5);
    wr(PINASSIGN0, 0xFFFF0004);
    wr(U_TXDATA, 'x');
    at(100000);
    EXPECT_TRUE(txd.empty());
    EXPECT_EQ(rd(U_STAT) & kTxRdy, 0u);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("UARTCLKDIV"), std::string::npos);
}

TEST_F(UsartTest, InterruptFollowsEnabledStatusBits) {
    setUp(true, 12, 0);
    wr(USART0 + 0x0C, 1u << 3); // INTENSET TXIDLE: idle now
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{3, true}}));
    wr(U_TXDATA, 'a');
    EXPECT_EQ(irqs.back(), std::make_pair(3u, false));
    at(now() + 10 * 208);
    EXPECT_EQ(irqs.back(), std::make_pair(3u, true));
    wr(USART0 + 0x10, 1u << 3); // INTENCLR
    EXPECT_EQ(irqs.back(), std::make_pair(3u, false));
    // TXRDY, for an interrupt-driven transmit: low while the holding register is full.
    wr(U_INTENSET, kTxRdy);
    EXPECT_EQ(irqs.back(), std::make_pair(3u, true));
    wr(U_TXDATA, 'b');
    wr(U_TXDATA, 'c');
    EXPECT_EQ(irqs.back(), std::make_pair(3u, false));
    at(now() + 10 * 208);
    EXPECT_EQ(irqs.back(), std::make_pair(3u, true)) << "'c' moved to the shift register";
}

// The chip receives what a terminal sends with the shape and rate of each, and flags what the
// receiver would: a stop bit read low, a parity bit that does not match.
struct RxCase {
    const char *name;
    uint32_t cfg;       // the chip's shape
    double baud;        // the terminal's rate
    FrameFormat sent;   // and shape
    uint32_t rxdatstat; // what the chip reads for 'A' (0x41)
};

void PrintTo(const RxCase &c, std::ostream *os) {
    *os << c.name;
}

class UsartReceive : public UsartTest, public ::testing::WithParamInterface<RxCase> {};

TEST_P(UsartReceive, TerminalCharacterArrivesWithTheFlagsOfItsShape) {
    const RxCase &c = GetParam();
    setUp(true, 12, 0, c.cfg);
    listen(c.baud, &received, &framingErrors, c.sent).send('A', 0);
    ASSERT_TRUE(awaitRx());
    uint32_t errors = c.rxdatstat & (kFramErr | kParityErr);
    EXPECT_EQ(rd(U_STAT) & (kFramErr | kParityErr | kOverrun), errors);
    EXPECT_EQ(rd(U_RXDATSTAT), c.rxdatstat);
    EXPECT_EQ(rd(U_STAT) & kRxRdy, 0u) << "reading the data clears RXRDY";
    wr(U_STAT, kFramErr | kParityErr);
    EXPECT_EQ(rd(U_STAT) & (kFramErr | kParityErr), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UsartReceive,
    ::testing::Values(
        RxCase{"8N1", k8N1, 115200, frame(8, N, 1), 0x41},
        RxCase{"7E2", k7E2, 115200, frame(7, E, 2), 0x41},
        RxCase{"two stop bits, one checked", k8N2, 115200, frame(8, N, 1), 0x41},
        RxCase{"chip 8O1, terminal 8E1", k8O1, 115200, frame(8, E, 1), 0x41 | kParityErr},
        // The idle line after the terminal's stop bit is read as the parity bit.
        RxCase{"chip 8E1, terminal 8N1", k8E1, 115200, frame(8, N, 1), 0x41 | kParityErr},
        // The terminal's stop bit becomes data bit 7.
        RxCase{"chip 8N1, terminal 7N1", k8N1, 115200, frame(7, N, 1), 0xC1},
        // Each slow bit spans two of the chip's: start, 0 1 1 0 0 0 0 0, stop read low.
        RxCase{"terminal at half the rate", k8N1, 57600, frame(8, N, 1), 0x06 | kFramErr},
        RxCase{"terminal 2 % slow", k8N1, 115200 * 0.98, frame(8, N, 1), 0x41}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(uint8_t(ch)))
                ch = '_';
        return name;
    });

// The chip sends in its shape; a terminal with the same shape reads the text, one with another
// parity reports an error for every character.
TEST_F(UsartTest, TransmitShapeFollowsCfg) {
    setUp(true, 12, 0, k7E2);
    std::string other;
    int otherErrors = 0;
    listen(kBaud, &received, &framingErrors, frame(7, E, 2));
    listen(kBaud, &other, &otherErrors, frame(7, O, 2));
    send("Hi!");
    at(now() + 11 * 208);
    EXPECT_EQ(received, "Hi!");
    EXPECT_EQ(framingErrors, 0);
    EXPECT_EQ(other, "");
    EXPECT_EQ(otherErrors, 3);
    ASSERT_GE(txd.size(), 2u);
    EXPECT_NEAR(txd.back().seconds - txd.front().seconds, (2 * 11 + 9) * 208 / 24e6, 1e-12)
        << "the stop bits of the third frame of 11 begin after 7 data bits and the parity bit";
}

TEST_F(UsartTest, ReceiveStatusFollowsTheFrame) {
    setUp(true, 12, 0);
    Lpc810::TerminalPort &port = listen(kBaud, &received, &framingErrors);
    double start = 1e-3;
    port.send('U', start);
    uint64_t edge = uint64_t(std::ceil(start * 24e6));
    at(edge - 1);
    EXPECT_EQ(rd(U_STAT) & (kRxIdle | kStart), kRxIdle);
    at(edge + 105); // past the middle of the start bit, 104 cycles in
    EXPECT_EQ(rd(U_STAT) & (kRxIdle | kStart | kRxRdy), kStart);
    uint64_t stopSample = edge + 9 * 208 + 104;
    at(stopSample);
    EXPECT_EQ(rd(U_STAT) & kRxRdy, 0u);
    at(stopSample + 1);
    EXPECT_EQ(rd(U_STAT) & (kRxIdle | kRxRdy), kRxIdle | kRxRdy);
    EXPECT_EQ(rd(U_RXDATA), uint32_t('U'));
}

TEST_F(UsartTest, OverrunLosesTheNewCharacter) {
    setUp(true, 12, 0);
    Lpc810::TerminalPort &port = listen(kBaud, &received, &framingErrors);
    for (char ch : std::string("abc"))
        port.send(uint8_t(ch), 0); // queued, sent back to back
    at(now() + 3 * 10 * 208 + 200);
    EXPECT_EQ(rd(U_STAT) & (kRxRdy | kOverrun), kRxRdy | kOverrun);
    EXPECT_EQ(notes, std::vector<std::string>{"USART0 receiver overrun: a character came in "
                                              "before RXDATA was read and was lost"})
        << "noted once for the two lost";
    EXPECT_EQ(rd(U_RXDATA), uint32_t('a'));
    wr(U_STAT, kOverrun);
    EXPECT_EQ(rd(U_STAT) & (kRxRdy | kOverrun), 0u);
    port.send('d', 0);
    ASSERT_TRUE(awaitRx());
    EXPECT_EQ(rd(U_RXDATA), uint32_t('d'));
    EXPECT_EQ(rd(U_STAT) & kOverrun, 0u);
}

TEST_F(UsartTest, TerminalSendsInOrderOfTimeBackToBack) {
    setUp(true, 12, 0);
    Lpc810::TerminalPort &port = listen(kBaud, &received, &framingErrors);
    port.send('c', 2e-3);
    port.send('a', 1e-3);
    port.send('b', 1e-3); // behind 'a', as soon as it is out
    std::string got;
    std::vector<uint64_t> when;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(awaitRx());
        when.push_back(now());
        got += char(rd(U_RXDATA));
    }
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(when[1] - when[0], 10 * 208u) << "one frame apart";
    EXPECT_EQ(when[2], 48000 + 9 * 208 + 104 + 1u) << "the cycle after the stop bit's middle";
}

// A host end may hand over kQueueLimit bytes ahead of the line; bytes queued for later times do
// not count, and room comes back as frames go out.
TEST_F(UsartTest, TerminalRoomIsWhatIsDueLessThanTheLimit) {
    setUp(true, 12, 0);
    Lpc810::TerminalPort &port = listen(kBaud, &received, &framingErrors);
    constexpr size_t kLimit = Terminal::kQueueLimit;
    port.send('z', 1.0);
    EXPECT_EQ(port.room(), kLimit);
    for (size_t i = 0; i + 1 < kLimit; ++i)
        port.send('a', 0);
    EXPECT_EQ(port.room(), 1u);
    port.send('a', 0);
    port.send('a', 0); // beyond the limit: still queued, the room stays 0
    EXPECT_EQ(port.room(), 0u);
    at(now() + 10 * 10 * 208 + 1);
    EXPECT_EQ(port.room(), 10u) << "eleven frames begun, one of them beyond the limit";
}

TEST_F(UsartTest, BreakIsAFramingErrorThenRxbrkUntilTheLineGoesHigh) {
    setUp(true, 12, 0);
    double bit = 1 / kBaud;
    chip.pins().drive(0, 0, 0);
    at(uint64_t(15.5 * 208));
    EXPECT_EQ(rd(U_STAT) & (kRxRdy | kFramErr | kRxBrk), kRxRdy | kFramErr);
    EXPECT_EQ(rd(U_RXDATSTAT), kFramErr) << "a NUL with its framing error";
    at(uint64_t(16.5 * 208));
    EXPECT_EQ(rd(U_STAT) & (kRxBrk | kDeltaRxBrk), kRxBrk | kDeltaRxBrk);
    wr(U_STAT, kDeltaRxBrk);
    EXPECT_EQ(rd(U_STAT) & (kRxBrk | kDeltaRxBrk), kRxBrk);
    chip.pins().drive(0, 1, 20 * bit);
    EXPECT_EQ(rd(U_STAT) & (kRxBrk | kDeltaRxBrk), kDeltaRxBrk);
    EXPECT_EQ(rd(U_STAT) & kRxRdy, 0u) << "no character from the rising edge";
}

// The terminal drives its line as a driver of its own: the outside driving the same pad
// contends with it, and letting go leaves the terminal's idle high.
TEST_F(UsartTest, TerminalAndTheOutsideAreDriversOfTheirOwn) {
    setUp(true, 12, 0);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 18));
    wr(0x40044044, 1u << 3); // IOCON PIO0_0: pull-down
    listen(kBaud, &received, &framingErrors).send('x', 0);
    ASSERT_TRUE(awaitRx());
    at(now() + 2 * 208);
    EXPECT_TRUE(chip.pins().level(0)) << "the terminal idles high";
    chip.pins().drive(0, 0, chip.seconds());
    EXPECT_FALSE(chip.pins().level(0));
    chip.pins().drive(0, -1, chip.seconds());
    EXPECT_TRUE(chip.pins().level(0));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "PIO0_0: contention, outside low against the terminal high: it reads low");
}

TEST_F(UsartTest, ReceiveInterruptFollowsRxrdy) {
    setUp(true, 12, 0);
    wr(U_INTENSET, kRxRdy);
    EXPECT_TRUE(irqs.empty());
    listen(kBaud, &received, &framingErrors).send('x', 0);
    ASSERT_TRUE(awaitRx());
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{3, true}}));
    EXPECT_EQ(rd(U_INTSTAT), kRxRdy);
    EXPECT_EQ(rd(U_RXDATA), uint32_t('x'));
    EXPECT_EQ(irqs.back(), std::make_pair(3u, false));
    wr(U_INTENCLR, kRxRdy);
    EXPECT_EQ(rd(U_INTENSET), 0u);
}

// A debugger sees the received character as the core would, but leaves it waiting: RXRDY and
// its interrupt stay, no access is traced. With the clock off the block reads 0 to it too, with
// no note.
TEST_F(UsartTest, DebuggerReadOfTheReceivedDataLeavesItWaiting) {
    setUp(true, 12, 0);
    wr(U_INTENSET, kRxRdy);
    Lpc810::TerminalPort &port = listen(kBaud, &received, &framingErrors);
    port.send('x', 0);
    ASSERT_TRUE(awaitRx());
    unsigned traced = 0;
    chip.onMmio([&](const MmioAccess &) { ++traced; });
    for (auto [address, size] : {std::pair{U_RXDATA, 4u}, {U_RXDATSTAT, 4u}, {U_RXDATA, 1u}}) {
        uint32_t value = 0;
        ASSERT_TRUE(chip.peek(address, size, value));
        EXPECT_EQ(value, uint32_t('x')) << std::hex << address << " size " << size;
    }
    EXPECT_EQ(traced, 0u);
    chip.onMmio(nullptr);
    EXPECT_EQ(rd(U_STAT) & kRxRdy, kRxRdy);
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{3, true}}));
    EXPECT_EQ(rd(U_RXDATA), uint32_t('x')) << "the core's read takes it";
    EXPECT_EQ(rd(U_STAT) & kRxRdy, 0u);

    port.send('y', 0);
    ASSERT_TRUE(awaitRx());
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 14));
    size_t noted = notes.size();
    uint32_t value = 0xDEADBEEF;
    EXPECT_TRUE(chip.peek(U_RXDATA, 4, value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(notes.size(), noted);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
    EXPECT_EQ(rd(U_STAT) & kRxRdy, kRxRdy) << "still waiting";
}

TEST_F(UsartTest, DisabledReceiverIgnoresTheLine) {
    setUp(true, 12, 0);
    wr(U_CFG, k8N1);
    listen(kBaud, &received, &framingErrors).send('x', 0);
    at(now() + 20 * 208);
    EXPECT_EQ(rd(U_STAT) & (kRxRdy | kStart), 0u);
    EXPECT_EQ(rd(U_STAT) & kRxIdle, kRxIdle);
}

TEST_F(UsartTest, ResetValues) {
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
    for (uint32_t offset : {0x00u, 0x04u, 0x0Cu, 0x14u, 0x18u, 0x20u, 0x24u})
        EXPECT_EQ(rd(USART0 + offset), 0u) << std::hex << offset;
    EXPECT_EQ(rd(U_STAT), kRxIdle | kTxRdy | kTxIdle);
}

// USART1 is the same block at 0x40068000, on IRQ 4, on the pins the switch matrix gives U1_TXD
// and U1_RXD (here PIO0_2 and PIO0_3, freed from SWDIO and SWCLK), with a terminal that follows
// them. USART0 shares the clock and stays quiet.
TEST_F(UsartTest, Usart1OnItsOwnPinsWithItsOwnTerminal) {
    constexpr uint32_t USART1 = 0x40068000, PINASSIGN1 = PINASSIGN0 + 4;
    setUp(true, 12, 0);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 15));
    wr(USART1 + 0x20, 12);
    wr(USART1, k8N1 | 1);
    wr(USART1 + 0x0C, kRxRdy);
    wr(PINENABLE0, 0xFFFFFFBF);
    wr(PINASSIGN1, 0xFF0302FF);
    std::string heard;
    int errors = 0;
    chip.attachTerminal(PinFunction::U1Txd, PinFunction::U1Rxd, kBaud, FrameFormat{},
                        Terminal::Hooks{[&](uint8_t b, double) { heard += char(b); },
                                        [&](Terminal::Error, double) { ++errors; }})
        .send('q', 0);
    wr(USART1 + 0x1C, 'A');
    at(now() + 12 * 208);
    EXPECT_EQ(heard, "A");
    EXPECT_EQ(rd(USART1 + 0x14), uint32_t('q'));
    EXPECT_EQ(irqs, (std::vector<std::pair<unsigned, bool>>{{4, true}, {4, false}}));
    EXPECT_TRUE(txd.empty()) << "nothing on USART0's pin";
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(chip.registerName(USART1 + 0x08), "USART1.STAT");
}

// Both directions mid-frame, a byte waiting in the holding register, one received and unread,
// the terminal's queue and its receiver part way through a character: after a load the line,
// the flags, the interrupt and the terminal go on alike, and a note given before is not given
// again.
TEST(UsartState, FramesInFlightGoOnAfterALoad) {
    auto setUp = [](LoggedChip &c) {
        c.wr(UARTCLKDIV, 1);
        c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 14));
        c.wr(U_BRG, 5); // 96 cycles a bit at 12 MHz
        c.wr(UARTFRGDIV, 0xFF);
        c.wr(U_CFG, k8N1 | 1);
        c.wr(U_INTENSET, kRxRdy);
        c.wr(PINASSIGN0, 0xFFFF0004); // U0_TXD on PIO0_4, U0_RXD on PIO0_0
    };
    const StateCase cases[] = {
        {"USART0 and the terminal",
         [&](LoggedChip &c) {
             setUp(c);
             for (uint8_t b : {'x', 'y', 'z'})
                 c.terminal->send(b, 0);
             c.wr(U_TXDATA, 'A');
             c.wr(U_TXDATA, 'B');
             c.runTo(1000); // B in the shift register
             c.wr(U_TXDATA, 'C');
             c.wr(U_TXDATA, 'L'); // lost: C waits in the holding register
             c.runTo(1200);
         },
         [](LoggedChip &c) {
             c.look(U_STAT);
             c.runTo(3000);
             c.look(U_RXDATA);
             c.wr(U_TXDATA, 'D');
             c.wr(U_TXDATA, 'E');
             c.terminal->send('w', c.chip.seconds() + 1e-4);
             c.runTo(9000);
             c.look(U_RXDATA);
             c.look(U_STAT);
             c.log.push_back("received " + std::to_string(c.terminal->received()));
         },
         [](LoggedChip &c) { c.attachTerminal(4, 0, 125000); }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
