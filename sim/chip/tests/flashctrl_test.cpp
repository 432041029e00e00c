// FLASHCFG: its reset value, what a write changes, and the notes for values the chip reserves.
#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t FLASHCFG = 0x40040010;

// Counts the memory timing callbacks, so a test can tell a real change of the flash access time
// from a repeated write.
struct FlashCtrlTest : ChipTest {
    unsigned changes = 0;
    FlashCtrlTest() {
        chip.onMemoryTiming([this] { ++changes; });
    }
    // Region 0 is the flash; its waits are one less than the clocks of an access.
    unsigned flashWaits() { return chip.directRegions()[0].waits; }
};

TEST_F(FlashCtrlTest, AccessTimeReachesTheFlashRegion) {
    EXPECT_EQ(rd(FLASHCFG), 1u);
    EXPECT_EQ(flashWaits(), 1u);
    EXPECT_EQ(chip.directRegions()[2].waits, 0u) << "SRAM";
    wr(FLASHCFG, 2);
    EXPECT_EQ(flashWaits(), 2u);
    EXPECT_EQ(changes, 1u);
    wr(FLASHCFG, 2);
    EXPECT_EQ(changes, 1u) << "the same access time again";
    wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 11)); // the flash controller's reset line
    EXPECT_EQ(rd(FLASHCFG), 0u) << "held in reset: no response";
    wr(PRESETCTRL, rd(PRESETCTRL) | 1u << 11);
    EXPECT_EQ(rd(FLASHCFG), 1u);
    EXPECT_EQ(flashWaits(), 1u);
    EXPECT_TRUE(notes.size() == 1 && notes[0].find("held in reset") != std::string::npos);
}

TEST_F(FlashCtrlTest, ReservedValuesAndTooShortAccessTimesNotedOnce) {
    const struct {
        uint32_t value;
        const char *note; // nullptr: none
    } cases[] = {
        {3, "FLASHTIM 3 is reserved"},
        {3, nullptr},
        {0x101, "reserved bits 31:2"},
        {0x101, nullptr},
        {0, nullptr}, // one clock at 12 MHz is enough
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Cleared for each row, so a repeated value with nullptr shows that its note is not given
        // again.
        notes.clear();
        wr(FLASHCFG, c.value);
        EXPECT_EQ(rd(FLASHCFG), c.value);
        if (c.note == nullptr)
            EXPECT_TRUE(notes.empty());
        else
            EXPECT_TRUE(notes.size() == 1 && notes[0].find(c.note) != std::string::npos);
    }
    // The last row left one clock per access; the switch to 24 MHz below relies on that to provoke
    // the note.
    EXPECT_EQ(flashWaits(), 0u);
    wr(SYSPLLCTRL, 0x41);                // 24 MHz
    wr(PDRUNCFG, rd(PDRUNCFG) & ~0x80u); // PLL powered
    // 12000 cycles at 12 MHz are 1 ms, ten times the 100 us lock time.
    at(now() + 12000);                   // locked
    wr(MAINCLKSEL, 3);
    // The selection takes effect with this write, not with the one to MAINCLKSEL.
    wr(MAINCLKUEN, 1);
    ASSERT_EQ(chip.timebase().hz(), 24000000u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("1 clock(s) is too short at 24.0 MHz"), std::string::npos);
}

// The access time comes back with a load, in FLASHCFG and in the flash region the core reads
// through.
TEST(FlashCtrlState, TheAccessTimeComesBackWithALoad) {
    const StateCase cases[] = {
        {"three clocks", [](LoggedChip &c) { c.wr(FLASHCFG, 2); },
         [](LoggedChip &c) {
             c.look(FLASHCFG);
             c.log.push_back("waits " + std::to_string(c.chip.directRegions()[0].waits));
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
