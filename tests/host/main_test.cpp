// The demo application: pin routing, bring-up order and the main loop, against the recorded
// bus with the real drivers, console and format engine, and the tick as a preempting signal.
#include "bus.h"
#include "gpio.h"
#include "main.h"
#include "mrt.h"
#include "system_LPC8xx.h"
#include "tick.h"
#include "uart.h"

#include <gtest/gtest.h>

#include <string>

using namespace hostbus;
using namespace reg;
using namespace std::chrono_literals;

namespace {

const Trace configurePinsTrace(uint32_t ahbclkctrl) {
    return {
        {R, SYSCON_SYSAHBCLKCTRL, ahbclkctrl},
        {W, SYSCON_SYSAHBCLKCTRL, ahbclkctrl | 0x80},
        {W, SWM_PINASSIGN0, 0xFFFF0004},
        {W, SWM_PINENABLE0, 0xFFFFFFBF},
    };
}

TEST(MainTest, ConfigurePinsRoutesUart0AndKeepsOnlyReset) {
    for (uint32_t before : {0x00000000u, 0x000400DFu, 0xFFFFFF7Fu}) {
        SCOPED_TRACE(::testing::Message() << "SYSAHBCLKCTRL 0x" << std::hex << before);
        Bus &bus = freshBus();
        bus.poke(SYSCON_SYSAHBCLKCTRL, before);
        lpc810::configurePins();
        expectTrace(bus.mainTrace(), configurePinsTrace(before));
    }
}

struct ClockSetting {
    const char *name;
    bool pll; // the registers as SystemInit leaves them, else as after reset
    uint32_t mrtInterval;
};

std::ostream &operator<<(std::ostream &os, const ClockSetting &c) {
    return os << c.name;
}

class MainLoopTest : public ::testing::TestWithParam<ClockSetting> {};

INSTANTIATE_TEST_SUITE_P(Clocks, MainLoopTest,
                         ::testing::Values(ClockSetting{"pll24MHz", true, 24000},
                                           ClockSetting{"irc12MHz", false, 12000}),
                         [](const auto &info) { return std::string(info.param.name); });

void presetClock(Bus &bus, bool pll) {
    bus.poke(SYSCON_SYSAHBCLKDIV, 1);
    if (pll) {
        bus.poke(SYSCON_MAINCLKSEL, 3);
        bus.poke(SYSCON_SYSPLLCLKSEL, 0);
        bus.poke(SYSCON_SYSPLLCTRL, 0x41);
    }
    bus.hold(USART0_STAT, 0x4, 0x4); // the transmitter is always ready
}

// The accesses that the calls named in main's bring-up make, in main's order and with its
// arguments, on a bus that starts as main's does.
Trace bringUpCalls(const ClockSetting &c) {
    Bus &bus = freshBus();
    presetClock(bus, c.pll);
    lpc810::SystemCoreClockUpdate();
    lpc810::gpioInit();
    lpc810::uart0Init(115200);
    lpc810::mrtInit(c.mrtInterval);
    lpc810::configurePins();
    return bus.mainTrace();
}

TEST_P(MainLoopTest, BringsUpThenTogglesAndGreets) {
    const ClockSetting &c = GetParam();
    Trace expected = bringUpCalls(c);

    Bus &bus = freshBus();
    presetClock(bus, c.pll);
    lpc810::SystemCoreClock = 24000000; // as the RAM initialisation leaves it
    bus.poke(GPIO_DIR0, 0x00000011);
    bus.stopAt(W, GPIO_SET0, 3); // out of the loop at the start of its third round
    {
        TickSource ticks(50us);
        EXPECT_THROW(lpc810::main(), BusStop);
    }

    // Main line: the bring-up, PIO0_2 made an output with the other directions kept, then two
    // rounds of high, low, greeting.
    expected.push_back({R, GPIO_DIR0, 0x00000011});
    expected.push_back({W, GPIO_DIR0, 0x00000015});
    const std::string greeting = "Hello, LPC810!\n";
    for (int round = 0; round < 2; ++round) {
        expected.push_back({W, GPIO_SET0, 0x4});
        expected.push_back({W, GPIO_CLR0, 0x4});
        for (unsigned char ch : greeting) {
            expected.push_back({R, USART0_STAT, 0x824}); // as uart0Init left it, ready
            expected.push_back({W, USART0_TXDATA, ch});
        }
    }
    expected.push_back({W, GPIO_SET0, 0x4});
    expectTrace(bus.mainTrace(), expected);
    EXPECT_EQ(lpc810::SystemCoreClock, c.mrtInterval * 1000);

    // Each half period waits for 500 ticks: count the handler's acknowledgements between the
    // pin writes. Ticks that come after the pin write but before the delay zeroes the counter
    // are lost, and some may come between the delay's return and the next access; with the
    // host thread preempted in either gap, up to two each, hence a slack of four.
    std::vector<unsigned> ticksBetween;
    unsigned ticks = 0;
    bool counting = false;
    for (const Access &a : bus.fullTrace()) {
        if (a.fromInterrupt && a.op == W && a.address == MRT0_STAT) {
            ++ticks;
        } else if (!a.fromInterrupt && a.op == W &&
                   (a.address == GPIO_SET0 || a.address == GPIO_CLR0)) {
            if (counting)
                ticksBetween.push_back(ticks);
            counting = true;
            ticks = 0;
        } else if (!a.fromInterrupt && a.address == USART0_TXDATA && counting) {
            // The second delay ends at the first byte of the greeting.
            ticksBetween.push_back(ticks);
            counting = false;
        }
    }
    ASSERT_EQ(ticksBetween.size(), 4u);
    for (size_t i = 0; i < ticksBetween.size(); ++i) {
        EXPECT_GE(ticksBetween[i], 500u) << "delay " << i;
        EXPECT_LE(ticksBetween[i], 504u) << "delay " << i;
    }
}

} // namespace
