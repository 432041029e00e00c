// The comparator driver against the recorded bus: the power-up and set-up order, the fields of
// CTRL and LAD, and the edge flag's clear that leaves the rest of CTRL as it was.
#include "acmp.h"
#include "bus.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

constexpr uint32_t EDGECLR = 1u << 20, COMPSTAT = 1u << 21, COMPEDGE = 1u << 23;

class AcmpTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

// Powered before its clock and reset, the input's pin given to it, the ladder set, then CTRL
// with EDGECLR pulsed so that no edge from before counts.
TEST_F(AcmpTest, InitPowersClocksResetsRoutesAndClearsTheEdge) {
    bus.poke(SYSCON_PDRUNCFG, 0x0000EDF0);
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00001FFF);
    bus.poke(SWM_PINENABLE0, 0x000001B3);
    lpc810::acmpInit(ACMP_I2, 15, ACMP_HYSTERESIS_10MV, ACMP_EDGE_BOTH);
    const uint32_t ctrl = 2u << 8 | 0u << 11 | 2u << 25 | 2u << 3;
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_PDRUNCFG, 0x0000EDF0},
                                     {W, SYSCON_PDRUNCFG, 0x00006DF0},
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000800DF},
                                     {R, SYSCON_PRESETCTRL, 0x00001FFF},
                                     {W, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {R, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {W, SYSCON_PRESETCTRL, 0x00001FFF},
                                     {R, SWM_PINENABLE0, 0x000001B3},
                                     {W, SWM_PINENABLE0, 0x000001B1},
                                     {W, CMP_LAD, 15u << 1 | 1},
                                     {W, CMP_CTRL, ctrl | EDGECLR},
                                     {W, CMP_CTRL, ctrl},
                                 });
}

// Each input takes its own pin, and out-of-range arguments stay inside their fields.
TEST_F(AcmpTest, InitFields) {
    const struct {
        uint32_t input, step, hysteresis, edges;
        uint32_t pinEnable, lad, ctrl;
    } cases[] = {
        {ACMP_I1, 0, ACMP_HYSTERESIS_NONE, ACMP_EDGE_FALLING, 0x1B2, 0x01, 1u << 8},
        {ACMP_I2, 31, ACMP_HYSTERESIS_20MV, ACMP_EDGE_RISING, 0x1B1, 0x3F,
         2u << 8 | 3u << 25 | 1u << 3},
        {ACMP_I1, 32, 4, 4, 0x1B2, 0x01, 1u << 8}, // step 32 wraps to 0; 4s to 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        bus.reset();
        bus.poke(SWM_PINENABLE0, 0x000001B3);
        lpc810::acmpInit(c.input, c.step, c.hysteresis, c.edges);
        EXPECT_EQ(bus.peek(SWM_PINENABLE0), c.pinEnable);
        EXPECT_EQ(bus.peek(CMP_LAD), c.lad);
        EXPECT_EQ(bus.peek(CMP_CTRL), c.ctrl);
    }
}

TEST_F(AcmpTest, OutputAndEdgeReadTheirBits) {
    for (uint32_t ctrl : {0u, COMPSTAT, COMPEDGE, COMPSTAT | COMPEDGE}) {
        bus.poke(CMP_CTRL, ctrl | 0x3F58);
        EXPECT_EQ(lpc810::acmpOutput(), uint32_t((ctrl & COMPSTAT) != 0));
        EXPECT_EQ(lpc810::acmpEdge(), uint32_t((ctrl & COMPEDGE) != 0));
    }
}

// The clear writes back the settings without the status bits, EDGECLR 1 then 0.
TEST_F(AcmpTest, ClearEdgeKeepsTheSettings) {
    const uint32_t settings = 2u << 8 | 3u << 25 | 2u << 3;
    bus.poke(CMP_CTRL, settings | COMPSTAT | COMPEDGE);
    lpc810::acmpClearEdge();
    expectTrace(bus.mainTrace(), {
                                     {R, CMP_CTRL, settings | COMPSTAT | COMPEDGE},
                                     {W, CMP_CTRL, settings | EDGECLR},
                                     {W, CMP_CTRL, settings},
                                 });
}

TEST_F(AcmpTest, LadderAndInterrupt) {
    lpc810::acmpSetLadder(7);
    lpc810::acmpEnableInterrupt();
    expectTrace(bus.mainTrace(), {
                                     {W, CMP_LAD, 7u << 1 | 1},
                                     {W, NVIC_ISER, 1u << 11},
                                 });
}

} // namespace
