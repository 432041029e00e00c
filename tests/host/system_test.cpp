// Clock setup and core clock computation against the recorded bus.
#include "bus.h"
#include "system_LPC8xx.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

class SystemTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

TEST_F(SystemTest, SystemInitSelectsTheInputLocksThePllThenSwitchesTheMainClock) {
    bus.poke(SYSCON_SYSPLLSTAT, 1); // the PLL locks at once
    lpc810::SystemInit();
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x00000000},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x00040080},
                                     {W, SYSCON_SYSPLLCLKSEL, 0x00000000},
                                     {W, SYSCON_SYSPLLCLKUEN, 0x00000001},
                                     {R, SYSCON_SYSPLLCLKUEN, 0x00000001},
                                     {W, SYSCON_SYSPLLCTRL, 0x00000041},
                                     {R, SYSCON_PDRUNCFG, 0x00000000},
                                     {W, SYSCON_PDRUNCFG, 0x00000000},
                                     {R, SYSCON_SYSPLLSTAT, 0x00000001},
                                     {W, SYSCON_MAINCLKSEL, 0x00000003},
                                     {W, SYSCON_MAINCLKUEN, 0x00000001},
                                     {R, SYSCON_MAINCLKUEN, 0x00000001},
                                     {W, SYSCON_SYSAHBCLKDIV, 0x00000001},
                                 });
}

TEST_F(SystemTest, SystemInitChangesOnlyItsOwnBits) {
    bus.poke(SYSCON_SYSPLLSTAT, 1);
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x0000001F);
    bus.poke(SYSCON_PDRUNCFG, 0x0000EDF0); // the chip's reset value: PLL powered down
    lpc810::SystemInit();
    EXPECT_EQ(bus.peek(SYSCON_SYSAHBCLKCTRL), 0x0004009Fu);
    EXPECT_EQ(bus.peek(SYSCON_PDRUNCFG), 0x0000ED70u);

    bus.reset();
    bus.poke(SYSCON_SYSPLLSTAT, 1);
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0xFFFFFFFF);
    bus.poke(SYSCON_PDRUNCFG, 0xFFFFFFFF);
    lpc810::SystemInit();
    EXPECT_EQ(bus.peek(SYSCON_SYSAHBCLKCTRL), 0xFFFFFFFFu);
    EXPECT_EQ(bus.peek(SYSCON_PDRUNCFG), 0xFFFFFF7Fu);
}

// Each of the three waits keeps polling its status bit and goes no further while it reads 0.
TEST_F(SystemTest, SystemInitWaitsForEachStatusBit) {
    struct Case {
        uint32_t status;    // the register polled
        uint32_t lastWrite; // the last write before the wait
    };
    const Case cases[] = {
        {SYSCON_SYSPLLCLKUEN, SYSCON_SYSPLLCLKUEN},
        {SYSCON_SYSPLLSTAT, SYSCON_PDRUNCFG},
        {SYSCON_MAINCLKUEN, SYSCON_MAINCLKUEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(reg::name(c.status));
        bus.reset();
        bus.poke(SYSCON_SYSPLLSTAT, 1);
        bus.hold(c.status, 1, 0);
        bus.stopAt(R, c.status, 1000);
        EXPECT_THROW(lpc810::SystemInit(), BusStop);

        const Trace trace = bus.mainTrace();
        size_t wait = 0;
        while (wait < trace.size() && !(trace[wait].op == R && trace[wait].address == c.status))
            ++wait;
        ASSERT_GT(wait, 0u);
        EXPECT_EQ(trace[wait - 1].op, W);
        EXPECT_EQ(trace[wait - 1].address, c.lastWrite);
        EXPECT_EQ(trace.size() - wait, 1000u);
        for (size_t i = wait; i < trace.size(); ++i)
            EXPECT_EQ(trace[i], (Access{R, c.status, 0})) << "row " << i;
    }
}

struct ClockCase {
    uint32_t wdtoscctrl, mainclksel, syspllclksel, syspllctrl, sysahbclkdiv;
    uint32_t hz;
};

std::ostream &operator<<(std::ostream &os, const ClockCase &c) {
    return os << std::hex << "{WDTOSCCTRL 0x" << c.wdtoscctrl << ", MAINCLKSEL 0x" << c.mainclksel
              << ", SYSPLLCLKSEL 0x" << c.syspllclksel << ", SYSPLLCTRL 0x" << c.syspllctrl
              << ", SYSAHBCLKDIV 0x" << c.sysahbclkdiv << "} -> " << std::dec << c.hz;
}

class CoreClockTest : public SystemTest, public ::testing::WithParamInterface<ClockCase> {};

// "Any" register values are filled with ones, so that a field mask that is missing shows.
constexpr uint32_t ANY = 0xFFFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Registers, CoreClockTest,
    ::testing::Values(ClockCase{ANY, 0, ANY, ANY, 1, 12000000}, // the reset state
                      ClockCase{ANY, 3, 0, 0x41, 1, 24000000},  // after SystemInit
                      ClockCase{ANY, 3, 0, 0x41, 2, 12000000},
                      ClockCase{ANY, 3, 0, 0x41, 7, 3428571},   // truncated
                      ClockCase{ANY, 3, 0, 0x41, 0x100, 93750}, // the divider is used whole
                      ClockCase{ANY, 3, 1, 0x1F, 1, 384000000},
                      ClockCase{ANY, 3, 3, 0x41, 1, 24000000}, // CLKIN counts as 12 MHz
                      ClockCase{ANY, 3, 2, ANY, 1, 0},         // reserved PLL input
                      ClockCase{ANY, 1, 0, ANY, 1, 12000000},
                      ClockCase{ANY, 1, 1, ANY, 1, 12000000},
                      ClockCase{ANY, 1, 3, ANY, 1, 12000000}, ClockCase{ANY, 1, 2, ANY, 1, 0},
                      ClockCase{0x1E3, 2, ANY, ANY, 1, 425000}, // index 15, d = 3
                      ClockCase{0x20, 2, ANY, ANY, 1, 250000},  // index 1, d = 0
                      ClockCase{0x3FF, 2, ANY, ANY, 1, 53125},  // index 15, d = 31
                      ClockCase{0x000, 2, ANY, ANY, 1, 0},      // index 0
                      ClockCase{0x1E3, 2, ANY, ANY, 5, 85000},
                      ClockCase{ANY, 0xFFFFFFFC, ANY, ANY, 1, 12000000}, // only bits 1:0 count
                      ClockCase{ANY, 3, 0, 0xFFFFFFE1, 1, 24000000},     // only bits 4:0 count
                      ClockCase{ANY, 3, 0xFFFFFFFC, 0x41, 1, 24000000},
                      // A divider of 0 stops the core clock: 0 Hz rather than a trap.
                      ClockCase{ANY, 3, 0, 0x41, 0, 0}, ClockCase{0x000, 2, ANY, ANY, 0, 0}));

TEST_P(CoreClockTest, FollowsTheSelectionRegisters) {
    const ClockCase &c = GetParam();
    bus.poke(SYSCON_WDTOSCCTRL, c.wdtoscctrl);
    bus.poke(SYSCON_MAINCLKSEL, c.mainclksel);
    bus.poke(SYSCON_SYSPLLCLKSEL, c.syspllclksel);
    bus.poke(SYSCON_SYSPLLCTRL, c.syspllctrl);
    bus.poke(SYSCON_SYSAHBCLKDIV, c.sysahbclkdiv);
    lpc810::SystemCoreClock = 0xDEADBEEF;
    lpc810::SystemCoreClockUpdate();
    EXPECT_EQ(lpc810::SystemCoreClock, c.hz);

    // Reads only, in a fixed order; the PLL registers only where the main clock needs them.
    Trace expected = {{R, SYSCON_WDTOSCCTRL, c.wdtoscctrl},
                      {R, SYSCON_WDTOSCCTRL, c.wdtoscctrl},
                      {R, SYSCON_MAINCLKSEL, c.mainclksel}};
    const uint32_t source = c.mainclksel & 3;
    if (source == 1 || source == 3)
        expected.push_back({R, SYSCON_SYSPLLCLKSEL, c.syspllclksel});
    if (source == 3 && (c.syspllclksel & 3) != 2)
        expected.push_back({R, SYSCON_SYSPLLCTRL, c.syspllctrl});
    expected.push_back({R, SYSCON_SYSAHBCLKDIV, c.sysahbclkdiv});
    expectTrace(bus.mainTrace(), expected);
}

} // namespace
