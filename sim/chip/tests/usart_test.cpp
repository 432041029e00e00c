#include "chip_fixture.h"

#include <cmath>

namespace lpc810sim {
namespace {

constexpr uint32_t kTxRdy = 1u << 2, kTxIdle = 1u << 3;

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
    void setUp(bool pll, uint32_t brg, uint32_t mult) {
        if (pll) {
            wr(SYSPLLCTRL, 0x41);
            wr(PDRUNCFG, 0xED70);
            wr(MAINCLKSEL, 3);
            wr(MAINCLKUEN, 1);
        }
        wr(UARTCLKDIV, 1);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
        wr(U_CFG, 0x4);
        wr(U_BRG, brg);
        wr(UARTFRGDIV, 0xFF);
        wr(UARTFRGMULT, mult);
        wr(U_CFG, 0x5);
        wr(PINASSIGN0, 0xFFFF0004);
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
    void listen(double baud, std::string *out, int *errors) {
        chip.attachTerminal(4, baud,
                            Terminal::Hooks{[out](uint8_t b, double) { *out += char(b); },
                                            [errors](double) { ++*errors; }});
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
    listen(115200, &received, &framingErrors);
    listen(57600, &wrong, &wrongErrors); // a terminal set to half the rate
    send("Hello, LPC810!\n");
    at(now() + 24000); // the slow terminal's last frame ends 1 ms later at the latest
    EXPECT_EQ(received, "Hello, LPC810!\n");
    EXPECT_EQ(framingErrors, 0);
    EXPECT_NE(wrong, "Hello, LPC810!\n");
    EXPECT_GT(wrongErrors, 0);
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

} // namespace
} // namespace lpc810sim

namespace lpc810sim {
namespace {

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
}

} // namespace
} // namespace lpc810sim
