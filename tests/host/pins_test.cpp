// The application pin routing against the recorded bus: the same accesses as the demo's
// configurePins, split in its two halves.
#include "bus.h"
#include "pins.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

TEST(PinsTest, Uart0AssignsTxdAndRxdAndNothingElse) {
    Bus &bus = freshBus();
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    lpc810::pinsUart0(1, 3);
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SWM_PINASSIGN0, 0xFFFF0301},
                                 });
}

TEST(PinsTest, FreeSwdKeepsOnlyReset) {
    Bus &bus = freshBus();
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x00000000);
    lpc810::pinsFreeSwd();
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x00000000},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x00000080},
                                     {W, SWM_PINENABLE0, 0xFFFFFFBF},
                                 });
}

} // namespace
