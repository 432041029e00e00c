// The core helpers of core_cm0plus.h against the recorded bus: the NVIC's pending and priority
// registers, SysTick's set-up, and the interrupt mask with the host's tick standing in for the
// MRT interrupt.
#include "LPC8xx.h"
#include "bus.h"
#include "mrt.h"
#include "tick.h"

#include <gtest/gtest.h>

#include <thread>

using namespace hostbus;
using namespace reg;
using namespace std::chrono_literals;

namespace {

class CoreHelpersTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

TEST_F(CoreHelpersTest, PendingIsOneStoreOfTheInterruptsBit) {
    NVIC_SetPendingIRQ(MRT_IRQn);
    NVIC_ClearPendingIRQ(UART0_IRQn);
    expectTrace(bus.mainTrace(), {{W, NVIC_ISPR, 1u << 10}, {W, NVIC_ICPR, 1u << 3}});
}

// IPR2 holds interrupts 8 to 11, MRT (10) in bits 23:22: the word's other priorities are kept.
TEST_F(CoreHelpersTest, PriorityIsAReadModifyWriteOfItsTwoBits) {
    const struct {
        uint32_t before, priority, after;
    } cases[] = {
        {0x00000000, 3, 0x00C00000},
        {0xFFFFFFFF, 0, 0xFF3FFFFF},
        {0x40404040, 2, 0x40804040},
        {0x00000000, 7, 0x00C00000}, // only the implemented bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.priority);
        bus.reset();
        bus.poke(NVIC_IPR2, c.before);
        NVIC_SetPriority(MRT_IRQn, c.priority);
        expectTrace(bus.mainTrace(), {{R, NVIC_IPR2, c.before}, {W, NVIC_IPR2, c.after}});
        EXPECT_EQ(NVIC_GetPriority(MRT_IRQn), c.priority & 3);
    }
}

TEST_F(CoreHelpersTest, SysTickConfigLoadsClearsAndStarts) {
    EXPECT_EQ(SysTick_Config(24000), 0u);
    expectTrace(bus.mainTrace(), {{W, SYST_RVR, 23999}, {W, SYST_CVR, 0}, {W, SYST_CSR, 0x7}});
    for (uint32_t ticks : {0u, 0x1000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ticks);
        bus.reset();
        EXPECT_EQ(SysTick_Config(ticks), 1u);
        EXPECT_TRUE(bus.mainTrace().empty());
    }
    EXPECT_EQ(SysTick_Config(0x1000000), 0u); // the largest: a reload of 0xFFFFFF
}

// With interrupts masked no tick runs; unmasked, WFI returns after one.
TEST_F(CoreHelpersTest, MaskHoldsTheTickBackAndWaitForInterruptTakesOne) {
    lpc810::mrtInit(24000);
    TickSource ticks(1ms);
    disableInterrupts();
    uint32_t before = ticks.delivered();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.delivered(), before);
    enableInterrupts();
    waitForInterrupt();
    EXPECT_GT(ticks.delivered(), before);
}

} // namespace
