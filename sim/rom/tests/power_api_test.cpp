// The power API through the ROM's driver table, on the core: set_pll's status codes and a
// switch to 24 MHz that waits for the PLL's lock, set_power's checks, every way the core runs.
#include "simulator.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

TEST(PowerApi, SetPllAndSetPower) {
    const Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-power-api.elf");
    std::vector<double> lockedAt;
    for (bool translated : {true, false})
        for (bool fastForward : {true, false}) {
            SCOPED_TRACE(std::to_string(translated) + std::to_string(fastForward));
            Simulator sim(image);
            sim.setTranslation(translated);
            sim.setFastForward(fastForward);
            std::string serial;
            sim.attachTerminal(
                115200, FrameFormat{},
                Terminal::Hooks{[&](uint8_t b, double) { serial += char(b); }, nullptr});
            // The ROM's last PLL set-up, its polls of SYSPLLSTAT, and its switch to the PLL.
            double pllUp = 0, switched = 0;
            unsigned polls = 0;
            sim.chip().onMmio([&](const MmioAccess &a) {
                if (a.write && a.address == 0x40048008) { // SYSPLLCTRL
                    pllUp = a.seconds;
                    polls = 0;
                }
                polls += !a.write && a.address == 0x4004800C;
                if (a.write && a.address == 0x40048070) // MAINCLKSEL
                    switched = a.seconds;
            });
            sim.run(20e-3);
            EXPECT_EQ(serial, "start\n"
                              "set_pll 1 0\n"     // above 30 MHz
                              "set_pll 2 0\n"     // mode 4
                              "set_pll 3 0\n"     // 23.999 MHz exactly: none
                              "set_pll 1 0\n"     // a 5 MHz input
                              "set_pll 0 12000\n" // M 1, P 8, divider 1
                              "set_power 0\n"
                              "set_power 2\n"
                              "set_power 1\n"
                              "clock 12000000\n");
            EXPECT_EQ(sim.chip().syscon().coreHz(), 12000000u);
            EXPECT_GE(switched - pllUp, Syscon::kPllLockSeconds);
            EXPECT_GT(polls, 1u) << "waited for the lock";
            lockedAt.push_back(switched);
        }
    for (double at : lockedAt)
        EXPECT_EQ(at, lockedAt[0]);
}

} // namespace
} // namespace lpc810sim
