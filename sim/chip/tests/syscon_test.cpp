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

// The update-enable registers take the selection over on a write of 1 after 0 (from reset, a
// single write of 1), not on a 1 over a 1 and not on a 0.
struct UpdateCase {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> writes; // after the PLL is powered and locked
    uint32_t coreHz;
};

void PrintTo(const UpdateCase &c, std::ostream *os) {
    *os << c.name;
}

class UpdateEnable : public ChipTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateEnable, TakesTheSelectionOverOnlyOnARisingWrite) {
    wr(SYSPLLCTRL, 0x41);
    wr(PDRUNCFG, 0xED70);
    for (auto [address, value] : GetParam().writes)
        wr(address, value);
    EXPECT_EQ(chip.syscon().coreHz(), GetParam().coreHz);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, UpdateEnable,
    ::testing::Values(
        UpdateCase{"one_from_reset", {{MAINCLKSEL, 3}, {MAINCLKUEN, 1}}, 24000000},
        UpdateCase{"zero_then_one", {{MAINCLKSEL, 3}, {MAINCLKUEN, 0}, {MAINCLKUEN, 1}}, 24000000},
        UpdateCase{"zero_only", {{MAINCLKSEL, 3}, {MAINCLKUEN, 0}}, 12000000},
        UpdateCase{"one_over_one_keeps_the_old",
                   {{MAINCLKSEL, 3}, {MAINCLKUEN, 1}, {MAINCLKSEL, 0}, {MAINCLKUEN, 1}},
                   24000000},
        UpdateCase{
            "one_over_one_after_zero_takes_it",
            {{MAINCLKSEL, 3}, {MAINCLKUEN, 1}, {MAINCLKSEL, 0}, {MAINCLKUEN, 0}, {MAINCLKUEN, 1}},
            12000000},
        // The PLL input: the reserved selection 2 feeds it nothing once taken over.
        UpdateCase{"pll_input_one_over_one_keeps_the_irc",
                   {{SYSPLLCLKUEN, 1},
                    {SYSPLLCLKSEL, 2},
                    {SYSPLLCLKUEN, 1},
                    {MAINCLKSEL, 3},
                    {MAINCLKUEN, 1}},
                   24000000},
        UpdateCase{"pll_input_zero_then_one_takes_it",
                   {{SYSPLLCLKUEN, 1},
                    {SYSPLLCLKSEL, 2},
                    {SYSPLLCLKUEN, 0},
                    {SYSPLLCLKUEN, 1},
                    {MAINCLKSEL, 3},
                    {MAINCLKUEN, 1}},
                   0}),
    [](const auto &info) { return std::string(info.param.name); });

// The PLL's current-controlled oscillator runs from 156 to 320 MHz: 12 MHz x M x 2 x P. A
// setting outside the range is noted (the chip gives no guarantee there), one inside is not.
TEST_F(ChipTest, PllOscillatorOutsideItsRangeIsNoted) {
    const struct {
        uint32_t pllCtrl; // MSEL bits 4:0 (M - 1), PSEL bits 6:5 (P = 1, 2, 4, 8)
        bool noted;
    } cases[] = {
        {0x06, false}, // M 7, P 1: 168 MHz, the lowest inside with P 1
        {0x05, true},  // M 6, P 1: 144 MHz, below
        {0x0C, false}, // M 13, P 1: 312 MHz, the highest inside with P 1
        {0x0D, true},  // M 14, P 1: 336 MHz, above
        {0x41, false}, // M 2, P 4: 192 MHz, the demo's
        {0x60, false}, // M 1, P 8: 192 MHz, inside with the largest P
        {0x7F, true},  // M 32, P 8: 6144 MHz
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pllCtrl);
        Lpc810 fresh; // notes are given once per chip
        std::vector<std::string> seen;
        fresh.notes().setSink([&](const std::string &n) { seen.push_back(n); });
        for (auto [address, value] : {std::pair{SYSPLLCTRL, c.pllCtrl},
                                      {PDRUNCFG, 0xED70u},
                                      {MAINCLKSEL, 3u},
                                      {MAINCLKUEN, 1u}})
            fresh.write(address, 4, value);
        bool noted = false;
        for (const std::string &n : seen)
            noted = noted || n.find("outside 156 to 320 MHz") != std::string::npos;
        EXPECT_EQ(noted, c.noted);
    }
}

// IRQLATENCY reaches the core at reset (16) and at each write, its 8-bit field only.
TEST_F(ChipTest, IrqLatencyGoesToTheCore) {
    std::vector<unsigned> latencies;
    chip.onIrqLatency([&](unsigned cycles) { latencies.push_back(cycles); });
    chip.reset();
    wr(SYSCON + 0x170, 40);
    wr(SYSCON + 0x170, 0x1FF);
    EXPECT_EQ(latencies, (std::vector<unsigned>{16, 40, 255}));
    EXPECT_TRUE(notes.empty()) << notes.front();
}

// Several clock changes in a row: simulated time goes on without a jump at each, whatever the
// rates before and after.
TEST_F(ChipTest, TimeStaysContinuousAcrossClockChanges) {
    wr(SYSPLLCTRL, 0x41);
    wr(PDRUNCFG, 0xED70);
    const struct {
        uint64_t cycle;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        uint32_t hz;
    } changes[] = {
        {1200, {{MAINCLKSEL, 3}, {MAINCLKUEN, 0}, {MAINCLKUEN, 1}}, 24000000},
        {50000, {{SYSAHBCLKDIV, 3}}, 8000000},
        {50007, {{SYSAHBCLKDIV, 1}, {MAINCLKSEL, 0}, {MAINCLKUEN, 0}, {MAINCLKUEN, 1}}, 12000000},
    };
    double expected = 0;
    uint64_t last = 0;
    uint32_t hz = 12000000;
    for (const auto &c : changes) {
        at(c.cycle);
        expected += double(c.cycle - last) / hz;
        EXPECT_NEAR(chip.seconds(), expected, 1e-12) << "before the change at " << c.cycle;
        for (auto [address, value] : c.writes)
            wr(address, value);
        EXPECT_NEAR(chip.seconds(), expected, 1e-12) << "right after the change at " << c.cycle;
        EXPECT_EQ(chip.timebase().hz(), c.hz);
        last = c.cycle;
        hz = c.hz;
    }
    at(last + 12000);
    EXPECT_NEAR(chip.seconds(), expected + 0.001, 1e-12);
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
    EXPECT_EQ(rd(SYSMEMREMAP), 2u) << "as the boot ROM leaves it";
}

} // namespace
} // namespace lpc810sim

namespace lpc810sim {
namespace {

// What a write leaves in the registers whose bits are not all plain read-write.
TEST_F(ChipTest, WritesToRegistersWithFixedOrReservedBits) {
    const struct {
        const char *what;
        uint32_t address, value, reads;
    } cases[] = {
        {"SYSAHBCLKCTRL: SYS stays on", SYSAHBCLKCTRL, 0, 1},
        {"SYSAHBCLKCTRL: the others follow", SYSAHBCLKCTRL, 0x40, 0x41},
        {"SYSMEMREMAP: MAP only", SYSMEMREMAP, 0xFFFFFFFD, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wr(c.address, c.value);
        EXPECT_EQ(rd(c.address), c.reads);
    }
}

// SYSTCKCAL drives the core's SysTick calibration inputs: CAL is bits 25:0, and it has an effect.
TEST_F(ChipTest, SysTickCalibrationFollowsSystckcal) {
    constexpr uint32_t SYSTCKCAL = SYSCON + 0x154;
    EXPECT_EQ(chip.sysTickCalibration(), 0u);
    wr(SYSTCKCAL, 0xFFFFFFFF);
    EXPECT_EQ(chip.sysTickCalibration(), 0x3FFFFFFu);
    wr(SYSTCKCAL, 0x1000000 | 2399);
    EXPECT_EQ(chip.sysTickCalibration(), 0x1000000u | 2399);
    EXPECT_TRUE(notes.empty()) << notes.front();
}

// The PLL part way to its lock with the core clock divided: after a load it locks on the same
// cycle, and time (the pads' changes) maps to the same seconds.
TEST(SysconState, ThePllLocksAndTimeRunsOnAlikeAfterALoad) {
    const StateCase cases[] = {
        {"the PLL locking",
         [](LoggedChip &c) {
             c.wr(SYSPLLCTRL, 0x41);
             c.wr(PDRUNCFG, c.rd(PDRUNCFG) & ~0x80u);
             c.runTo(300);
             c.wr(SYSAHBCLKDIV, 3);
             c.runTo(500);
         },
         [](LoggedChip &c) {
             c.look(SYSPLLSTAT);
             c.runTo(1300);
             c.look(SYSPLLSTAT);
             c.wr(PINENABLE0, 0xFFFFFFBF); // SWDIO off: PIO0_2 is GPIO
             c.wr(DIR0, 0x4);
             c.at(1400);
             c.wr(SET0, 0x4);
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
