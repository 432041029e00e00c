#include "chip_fixture.h"

namespace lpc810sim {
namespace {

struct ClockCase {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    uint32_t coreHz;
};

// The core clock the chip runs at after a sequence of register writes from reset.
class ClockTree : public ChipTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTree, CoreClock) {
    for (auto [address, value] : GetParam().writes)
        wr(address, value);
    EXPECT_EQ(chip.syscon().coreHz(), GetParam().coreHz);
    EXPECT_EQ(chip.timebase().hz(), GetParam().coreHz);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, ClockTree,
    ::testing::Values(
        ClockCase{"reset: 12 MHz IRC", {}, 12000000},
        ClockCase{"PLL selected, no update enable", {{MAINCLKSEL, 3}}, 12000000},
        ClockCase{"PLL x2 powered and taken",
                  {{SYSPLLCTRL, 0x41}, {PDRUNCFG, 0xED70}, {MAINCLKSEL, 3}, {MAINCLKUEN, 1}},
                  24000000},
        ClockCase{"PLL taken while powered down: the main clock stands",
                  {{SYSPLLCTRL, 0x41}, {MAINCLKSEL, 3}, {MAINCLKUEN, 1}},
                  0},
        ClockCase{"PLL x2, AHB divider 2",
                  {{SYSPLLCTRL, 0x41},
                   {PDRUNCFG, 0xED70},
                   {MAINCLKSEL, 3},
                   {MAINCLKUEN, 1},
                   {SYSAHBCLKDIV, 2}},
                  12000000},
        ClockCase{"reserved PLL input gives no clock",
                  {{SYSPLLCLKSEL, 2},
                   {SYSPLLCLKUEN, 1},
                   {PDRUNCFG, 0xED70},
                   {MAINCLKSEL, 3},
                   {MAINCLKUEN, 1}},
                  0},
        ClockCase{"watchdog oscillator 4.6 MHz / 8, powered",
                  {{WDTOSCCTRL, 0x1E3}, {PDRUNCFG, 0xEDB0}, {MAINCLKSEL, 2}, {MAINCLKUEN, 1}},
                  575000},
        ClockCase{"AHB divider 0 stops the core", {{SYSAHBCLKDIV, 0}}, 0},
        ClockCase{"IRC output powered down", {{PDRUNCFG, 0xEDF1}}, 0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(ChipTest, PllLocksAShortTimeAfterPowerUp) {
    wr(SYSPLLCTRL, 0x41);
    EXPECT_EQ(rd(SYSPLLSTAT), 0u);
    wr(PDRUNCFG, rd(PDRUNCFG) & ~0x80u);
    uint64_t lockAt = now() + uint64_t(Syscon::kPllLockSeconds * 12e6);
    at(lockAt - 1);
    EXPECT_EQ(rd(SYSPLLSTAT), 0u);
    at(lockAt);
    EXPECT_EQ(rd(SYSPLLSTAT), 1u);
    wr(PDRUNCFG, rd(PDRUNCFG) | 0x80u); // powered down again: lock lost
    EXPECT_EQ(rd(SYSPLLSTAT), 0u);
}

TEST_F(ChipTest, UpdateEnableReadsBackWhatWasWritten) {
    wr(SYSPLLCLKUEN, 1);
    wr(MAINCLKUEN, 1);
    EXPECT_EQ(rd(SYSPLLCLKUEN), 1u);
    EXPECT_EQ(rd(MAINCLKUEN), 1u);
}

TEST_F(ChipTest, ResetValuesTheFirmwareStartsFrom) {
    EXPECT_EQ(rd(SYSAHBCLKCTRL), 0xDFu);
    EXPECT_EQ(rd(PRESETCTRL), 0x1FFFu);
    EXPECT_EQ(rd(PDRUNCFG), 0xEDF0u);
    EXPECT_EQ(rd(SYSAHBCLKDIV), 1u);
    EXPECT_EQ(rd(MAINCLKSEL), 0u);
}

} // namespace
} // namespace lpc810sim
