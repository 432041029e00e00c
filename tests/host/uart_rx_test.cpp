// Buffered reception on USART0 against the recorded bus: the interrupt's drain of the receiver,
// the order out of the buffer, and the characters a full buffer drops.
#include "LPC8xx.h"
#include "bus.h"
#include "uart_rx.h"

#include <gtest/gtest.h>

#include <string>

using namespace hostbus;
using namespace reg;

namespace {

class UartRxTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();

    // The receiver holds `text`, one character after the other, then nothing: each character is
    // seen by the check for one and by the wait of the read that takes it.
    void receiverHolds(const std::string &text) {
        std::vector<uint32_t> stat(2 * text.size(), USART_STAT_RXRDY);
        stat.push_back(0);
        bus.sequence(USART0_STAT, stat);
        bus.sequence(USART0_RXDATA, std::vector<uint32_t>(text.begin(), text.end()));
    }
};

TEST_F(UartRxTest, StartEmptiesTheBufferThenEnablesTheInterrupt) {
    lpc810::uart0ReceiveBufferStart();
    expectTrace(bus.mainTrace(),
                {{W, NVIC_ICER, 0x8}, {W, USART0_INTENSET, 0x1}, {W, NVIC_ISER, 0x8}});
    EXPECT_EQ(lpc810::uart0BufferedCount(), 0u);
}

TEST_F(UartRxTest, TheInterruptTakesEveryCharacterAndTheyComeOutInOrder) {
    lpc810::uart0ReceiveBufferStart();
    receiverHolds("abc");
    lpc810::uart0ReceiveInterrupt();
    EXPECT_EQ(lpc810::uart0BufferedCount(), 3u);
    receiverHolds("d");
    lpc810::uart0ReceiveInterrupt();
    std::string got;
    while (lpc810::uart0BufferedCount() != 0)
        got += lpc810::uart0ReadBuffered();
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(lpc810::uart0BufferLost(), 0u);
}

// Past the buffer's size the newest characters are dropped and counted; room comes back as the
// main loop reads, also across the counters' wrap within the ring.
TEST_F(UartRxTest, AFullBufferDropsAndCounts) {
    lpc810::uart0ReceiveBufferStart();
    std::string burst;
    for (uint32_t i = 0; i < UART0_RX_BUFFER_SIZE + 6; ++i)
        burst += char('A' + i % 26);
    receiverHolds(burst);
    lpc810::uart0ReceiveInterrupt();
    EXPECT_EQ(lpc810::uart0BufferedCount(), UART0_RX_BUFFER_SIZE);
    EXPECT_EQ(lpc810::uart0BufferLost(), 6u);
    EXPECT_EQ(lpc810::uart0ReadBuffered(), 'A');
    receiverHolds("xy");
    lpc810::uart0ReceiveInterrupt();
    EXPECT_EQ(lpc810::uart0BufferLost(), 7u) << "one place came free, for x";
    std::string rest;
    while (lpc810::uart0BufferedCount() != 0)
        rest += lpc810::uart0ReadBuffered();
    EXPECT_EQ(rest, burst.substr(1, UART0_RX_BUFFER_SIZE - 1) + "x");
    lpc810::uart0ReceiveBufferStart();
    EXPECT_EQ(lpc810::uart0BufferLost(), 0u);
}

} // namespace
