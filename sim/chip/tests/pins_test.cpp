#include "chip_fixture.h"

namespace lpc810sim {
namespace {

struct PinsTest : ChipTest {
    // Not cleared between steps, so each size check counts all reports since construction.
    std::vector<PinChange> changes;
    PinsTest() {
        chip.pins().onChange([this](const PinChange &c) { changes.push_back(c); });
    }
};

TEST_F(PinsTest, InputsReadTheirPullUps) {
    EXPECT_EQ(rd(PIN0) & 0x3F, 0x3Fu);
    EXPECT_EQ(rd(0xA0000000) & 0xFF, 1u) << "byte pin register B0";
}

TEST_F(PinsTest, SwdioKeepsPio02FromGpioUntilTheSwitchMatrixReleasesIt) {
    wr(DIR0, 0x4); // output, latch 0
    EXPECT_TRUE(changes.empty()) << "SWDIO still owns the pin";
    // Set bits release fixed functions; bit 6 alone stays enabled. DIR0 already makes pin 2 an
    // output with latch 0, so the release itself pulls it from its pull-up to low and causes the
    // report.
    wr(PINENABLE0, 0xFFFFFFBF);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].pin, 2u);
    EXPECT_FALSE(changes[0].level);
    at(2400);
    wr(SET0, 0x4);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[1].level);
    EXPECT_DOUBLE_EQ(changes[1].seconds, 2400 / 12e6);
    wr(SET0, 0x4); // no change, no report
    wr(CLR0, 0x4);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(rd(PIN0) & 0x4, 0u);
}

// An output high against the outside's low is contention: noted once, naming both, read low.
TEST_F(PinsTest, DrivenInputIsReadAndAnOutputDrivenFromOutsideIsContention) {
    chip.pins().drive(1, 0, 0.5);
    EXPECT_EQ(rd(PIN0) & 0x2, 0u);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].seconds, 0.5);
    chip.pins().drive(1, -1, 0.6);
    EXPECT_EQ(rd(PIN0) & 0x2, 0x2u);
    wr(PINENABLE0, 0xFFFFFFBF);
    wr(DIR0, 0x8);
    wr(SET0, 0x8);
    chip.pins().drive(3, 0, 0.7);
    EXPECT_EQ(rd(PIN0) & 0x8, 0u);
    chip.pins().drive(3, 1, 0.8);
    EXPECT_EQ(rd(PIN0) & 0x8, 0x8u) << "both high";
    chip.pins().drive(3, 0, 0.9);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "PIO0_3: contention, outside low against the chip high: it reads low");
}

TEST_F(PinsTest, GpioResetPulseMakesEveryPinAnInput) {
    wr(PINENABLE0, 0xFFFFFFBF);
    wr(DIR0, 0x4);
    EXPECT_FALSE(chip.pins().level(2));
    // Clearing bit 10 and setting it again makes the pulse; reading first leaves the other blocks'
    // reset bits as they were.
    wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 10));
    wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 10));
    EXPECT_EQ(rd(DIR0), 0u);
    EXPECT_TRUE(chip.pins().level(2));
}

// Each port register's effect on the output register (read back through SET0) and on the pins.
TEST_F(PinsTest, PortRegisters) {
    constexpr uint32_t MASK0 = 0xA0002080, MPIN0 = 0xA0002180, NOT0 = 0xA0002300, B2 = 0xA0000002,
                       W0 = 0xA0001000, W1 = 0xA0001004;
    wr(PINENABLE0, 0xFFFFFFFF); // every pin to GPIO
    wr(DIR0, 0x3F);
    // Rows run on one chip and each starts from the previous result. With 0x7 latched and bit 0
    // masked, writing 0 to MPIN0 clears bits 1 and 2 but keeps bit 0, giving 0x1. Writing PIN0
    // ignores the mask and replaces the whole value.
    const struct {
        uint32_t address, value, out;
    } rows[] = {
        {SET0, 0x5, 0x5},  {CLR0, 0x1, 0x4},      {NOT0, 0x3, 0x7}, {MASK0, 0x1, 0x7},
        {MPIN0, 0x0, 0x1}, {W1, 0xFFFFFFFF, 0x3}, {W0, 0, 0x2},     {PIN0, 0x30, 0x30},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        wr(row.address, row.value);
        EXPECT_EQ(rd(SET0), row.out);
        EXPECT_EQ(rd(PIN0) & 0x3F, row.out);
    }
    EXPECT_EQ(rd(MPIN0), 0x30u & ~0x1u);
    // Word registers lie 4 bytes apart, so 16 past W1 is W5.
    EXPECT_EQ(rd(W1 + 16), 0xFFFFFFFFu) << "W5: PIO0_5 high";
    ASSERT_TRUE(chip.write(B2, 1, 1));
    uint32_t b = 0;
    ASSERT_TRUE(chip.read(B2, 1, b));
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(rd(SET0), 0x34u);
}

constexpr uint32_t IOCON = 0x40044000, IOCON_PIO0_1 = IOCON + 0x2C, IOCON_PIO0_0 = IOCON + 0x44;
// Bits 4:3 are one mode field, with 0 for no pull. The reset value 0x90 is therefore 0x80 plus
// pull-up, and 0x80 has no pull.
constexpr uint32_t kPullDown = 1u << 3, kPullUp = 2u << 3, kRepeater = 3u << 3, kInv = 1u << 6,
                   kOd = 1u << 10;

struct IoconTest : PinsTest {
    IoconTest() { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 18)); }
};

TEST_F(IoconTest, ResetValuesInTheChipsOrder) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {IOCON + 0x00, 0x90}, {IOCON + 0x0C, 0x90}, {IOCON + 0x1C, 0x80},
        {IOCON + 0x20, 0x80}, {IOCON_PIO0_1, 0x90}, {IOCON_PIO0_0, 0x90},
    };
    for (auto [address, reset] : rows)
        EXPECT_EQ(rd(address), reset) << std::hex << address;
    EXPECT_EQ(chip.registerName(IOCON + 0x10), "IOCON.PIO0_4");
    EXPECT_EQ(chip.registerName(IOCON + 0x30), "IOCON.?");
}

// PIO0_1, an input nobody drives at first, in each mode, then driven low and released again.
TEST_F(IoconTest, UndrivenInputFollowsItsMode) {
    const struct {
        const char *what;
        uint32_t config;
        bool idle, released; // PIN0 before driving, and after the outside lets go of a 0
        bool floats;         // when nobody drives it
    } rows[] = {
        {"pull-up", kPullUp, true, true, false},
        {"pull-down", kPullDown, false, false, false},
        {"repeater keeps the last level", kRepeater, true, false, false},
        {"no pull: floats, keeps the last level", 0, true, false, true},
        {"pull-down, inverted", kPullDown | kInv, true, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip.pins().drive(1, -1, 0);
        // Brings the released pin to 1 before each mode is set. Otherwise the repeater row would
        // start from the 0 left by the pull-down row and its idle check would fail.
        wr(IOCON_PIO0_1, kPullUp);
        wr(IOCON_PIO0_1, r.config);
        EXPECT_EQ((rd(PIN0) >> 1) & 1, uint32_t(r.idle));
        EXPECT_EQ(chip.pins().floats(1), r.floats);
        chip.pins().drive(1, 0, 0);
        EXPECT_FALSE(chip.pins().floats(1)) << "driven from outside";
        chip.pins().drive(1, -1, 0);
        EXPECT_EQ((rd(PIN0) >> 1) & 1, uint32_t(r.released));
        EXPECT_EQ(chip.pins().floats(1), r.floats);
    }
}

TEST_F(IoconTest, OpenDrainLetsGoOfAHigh) {
    wr(IOCON_PIO0_0, kPullDown | kOd);
    wr(DIR0, 1);
    EXPECT_TRUE(chip.pins().output(0)) << "a low is driven";
    wr(SET0, 1);
    EXPECT_FALSE(chip.pins().output(0)) << "a high is let go";
    EXPECT_FALSE(chip.pins().level(0)) << "released to its pull-down";
    chip.pins().drive(0, 1, 0);
    EXPECT_TRUE(chip.pins().level(0)) << "an outside pull-up takes it";
    // The outside still drives 1 here; the low output wins.
    wr(CLR0, 1);
    EXPECT_FALSE(chip.pins().level(0));
}

// Open-drain emulation belongs to the pad: USART0's idle-high TXD lets go of it as well.
TEST_F(IoconTest, OpenDrainLetsGoOfAHighTxd) {
    constexpr uint32_t IOCON_PIO0_4 = IOCON + 0x10;
    wr(PINASSIGN0, 0xFFFFFF04); // U0_TXD on PIO0_4
    wr(IOCON_PIO0_4, kPullDown);
    EXPECT_TRUE(chip.pins().output(4));
    EXPECT_TRUE(chip.pins().level(4)) << "TXD idles high";
    wr(IOCON_PIO0_4, kPullDown | kOd);
    EXPECT_FALSE(chip.pins().output(4));
    EXPECT_FALSE(chip.pins().level(4));
}

// PIO0_1 as an open-drain line with a pull-up and two parts on it: each pulls it low in turn,
// then the chip joins as an open-drain GPIO output. GPIO reads the wired-AND, the listeners hear
// each real change once at its time, and no contention is noted.
TEST_F(IoconTest, OpenDrainLineWithTwoParts) {
    using enum Net::Drive;
    Net::Driver &eeprom = chip.pins().net("PIO0_1").attach("eeprom", Net::Kind::kOpenDrain);
    Net::Driver &sensor = chip.pins().net(1).attach("sensor", Net::Kind::kOpenDrain);
    auto pin1 = [&] { return (rd(PIN0) >> 1) & 1; };
    eeprom.set(kLow, 0.1);
    EXPECT_EQ(pin1(), 0u);
    sensor.set(kLow, 0.2);
    eeprom.set(kHigh, 0.3);
    EXPECT_EQ(pin1(), 0u) << "the sensor still holds it";
    sensor.set(kHigh, 0.4);
    EXPECT_EQ(pin1(), 1u);
    wr(IOCON_PIO0_1, kPullUp | kOd);
    at(1200);
    wr(DIR0, 0x2); // the latch is 0
    EXPECT_EQ(pin1(), 0u);
    sensor.set(kLow, 0.5);
    wr(SET0, 0x2);
    EXPECT_EQ(pin1(), 0u) << "the chip lets go, the sensor holds it";
    sensor.set(kHigh, 0.6);
    EXPECT_EQ(pin1(), 1u);
    std::vector<std::pair<double, bool>> seen;
    for (const PinChange &c : changes)
        if (c.pin == 1)
            seen.emplace_back(c.seconds, c.level);
    EXPECT_EQ(seen, (std::vector<std::pair<double, bool>>{
                        {0.1, false}, {0.4, true}, {1200 / 12e6, false}, {0.6, true}}));
    EXPECT_TRUE(notes.empty());
    EXPECT_THROW(chip.pins().net("PIO0_6"), std::invalid_argument);
    EXPECT_THROW(chip.pins().net(6), std::invalid_argument);
}

// S_MODE 2 on IOCONCLKDIV1 = 10 at 12 MHz: a change gets through after 20 core cycles, and a
// pulse of 19 does not, nor does it shorten the wait of the change after it.
TEST_F(IoconTest, InputFilterDelaysChangesAndRejectsShortPulses) {
    constexpr uint32_t IOCONCLKDIV1 = SYSCON + 0x148;
    wr(IOCONCLKDIV1, 10);
    wr(IOCON_PIO0_1, kPullUp | (2u << 11) | (1u << 13));
    auto pin1 = [&] { return (rd(PIN0) >> 1) & 1; };
    at(100);
    chip.pins().drive(1, 0, chip.seconds());
    at(119);
    EXPECT_EQ(pin1(), 1u);
    at(120);
    EXPECT_EQ(pin1(), 0u);
    chip.pins().drive(1, 1, chip.seconds());
    at(139);
    chip.pins().drive(1, 0, chip.seconds());
    at(1000);
    EXPECT_EQ(pin1(), 0u) << "the 19-cycle high pulse was lost";
    chip.pins().drive(1, 1, chip.seconds()); // a lost pulse leaves no time behind: the next
    at(1010);                                // change waits its own 20 cycles
    chip.pins().drive(1, 0, chip.seconds());
    at(1015);
    chip.pins().drive(1, 1, chip.seconds());
    at(1034);
    EXPECT_EQ(pin1(), 0u);
    at(1035);
    EXPECT_EQ(pin1(), 1u);
    chip.pins().drive(1, 0, chip.seconds());
    at(1055);
    EXPECT_EQ(pin1(), 0u);
    at(2000);
    wr(SYSAHBCLKDIV, 2); // 10 main clock cycles are 5 core cycles now
    chip.pins().drive(1, 1, chip.seconds());
    at(2009);
    EXPECT_EQ(pin1(), 0u);
    at(2010);
    EXPECT_EQ(pin1(), 1u);
    EXPECT_TRUE(notes.empty());
}

// The delay is S_MODE periods of the IOCONCLKDIV register CLK_DIV names (IOCONCLKDIV0 the last,
// at 0x14C, IOCONCLKDIV6 the first, at 0x134), in core cycles rounded up when SYSAHBCLKDIV
// divides the main clock.
TEST_F(IoconTest, FilterDelayFromItsClockAndThePeriods) {
    const struct {
        unsigned sMode, clkDiv;
        uint32_t divider, ahbDivider;
        uint64_t cycles;
    } rows[] = {
        {1, 0, 7, 1, 7},
        {3, 6, 4, 1, 12},
        {1, 6, 3, 2, 2}, // a cycle and a half
        {2, 5, 255, 1, 510},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("S_MODE " + std::to_string(r.sMode) + ", CLK_DIV " + std::to_string(r.clkDiv));
        wr(IOCON_PIO0_1, kPullUp);
        chip.pins().drive(1, 1, chip.seconds());
        wr(SYSAHBCLKDIV, r.ahbDivider);
        wr(SYSCON + 0x14C - 4 * r.clkDiv, r.divider);
        wr(IOCON_PIO0_1, kPullUp | (r.sMode << 11) | (r.clkDiv << 13));
        uint64_t start = now() + 10;
        at(start);
        chip.pins().drive(1, 0, chip.seconds());
        at(start + r.cycles - 1);
        EXPECT_EQ((rd(PIN0) >> 1) & 1, 1u);
        at(start + r.cycles);
        EXPECT_EQ((rd(PIN0) >> 1) & 1, 0u);
        wr(IOCON_PIO0_1, kPullUp);
        wr(SYSCON + 0x14C - 4 * r.clkDiv, 0);
    }
    EXPECT_TRUE(notes.empty());
}

// Each pad's delay runs from its own change: PIO0_1 (S_MODE 2, 20 cycles) falls at 100 and
// PIO0_0 (S_MODE 3, 30 cycles) at 110; PIO0_0's change neither restarts nor cancels PIO0_1's.
TEST_F(IoconTest, APendingFilterDelayKeepsItsTimeWhileAnotherPadChanges) {
    constexpr uint32_t IOCONCLKDIV1 = SYSCON + 0x148;
    wr(IOCONCLKDIV1, 10);
    wr(IOCON_PIO0_1, kPullUp | (2u << 11) | (1u << 13));
    wr(IOCON_PIO0_0, kPullUp | (3u << 11) | (1u << 13));
    auto pins = [&] { return rd(PIN0) & 0x3; };
    at(100);
    chip.pins().drive(1, 0, chip.seconds());
    at(110);
    chip.pins().drive(0, 0, chip.seconds());
    at(119);
    EXPECT_EQ(pins(), 0x3u);
    at(120);
    EXPECT_EQ(pins(), 0x1u) << "PIO0_1 20 cycles after its own change";
    at(139);
    EXPECT_EQ(pins(), 0x1u);
    at(140);
    EXPECT_EQ(pins(), 0x0u) << "PIO0_0 30 cycles after its own change";
}

// With a divider of 0 the filter never samples, so the old high level stays readable however long
// the pin is low, and a note says why.
TEST_F(IoconTest, FilterWithoutAClockHoldsTheInput) {
    wr(IOCON_PIO0_1, kPullUp | (1u << 11)); // CLK_DIV 0, IOCONCLKDIV0 still 0
    chip.pins().drive(1, 0, 0);
    at(100000);
    EXPECT_EQ((rd(PIN0) >> 1) & 1, 1u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("without a filter clock"), std::string::npos);
}

// The pads as the chip, IOCON and the outside left them: a change still in the input filter, an
// open-drain output against a pull-down, a repeater keeping a level nobody drives, a voltage
// ramp from outside, a function the switch matrix moved. After a load the pads, the inputs and
// their changes go on alike.
TEST(PinsState, PadsAndFiltersGoOnAfterALoad) {
    constexpr uint32_t IOCONCLKDIV1 = SYSCON + 0x148, IOCON_PIO0_2 = IOCON + 0x18,
                       IOCON_PIO0_3 = IOCON + 0x14;
    auto drive = [](LoggedChip &c, unsigned pin, int level) {
        c.chip.pins().drive(pin, level, c.chip.seconds());
    };
    const StateCase cases[] = {
        {"a change in the filter, open drain, a repeater",
         [&](LoggedChip &c) {
             c.wr(SYSAHBCLKCTRL, c.rd(SYSAHBCLKCTRL) | (1u << 18));
             c.wr(PINENABLE0, 0xFFFFFF3F); // SWCLK and SWDIO off: PIO0_2 and PIO0_3 are GPIO
             c.wr(IOCONCLKDIV1, 10);
             c.wr(IOCON_PIO0_1, kPullUp | (2u << 11) | (1u << 13));
             c.wr(IOCON_PIO0_2, kPullDown | kOd);
             c.wr(IOCON_PIO0_3, kRepeater);
             c.wr(DIR0, 0x0C);
             c.wr(CLR0, 0x08);
             c.wr(SET0, 0x04);
             c.wr(DIR0, 0x04); // PIO0_3 let go low, its repeater keeps it
             c.wr(SET0, 0x08);
             c.at(100);
             drive(c, 1, 0);
             c.at(110);
         },
         [&](LoggedChip &c) {
             c.look(PIN0);
             c.at(125);
             c.look(PIN0);
             c.wr(CLR0, 0x04);
             c.wr(IOCON_PIO0_2, kPullUp | kOd);
             c.wr(SET0, 0x04);
             drive(c, 3, 1);
             drive(c, 3, -1);
             c.at(200);
             c.look(PIN0);
             c.wr(DIR0, 0x0C);
             c.look(PIN0);
         }},
        {"a voltage from outside, a function moved",
         [&](LoggedChip &c) {
             c.chip.pins().driveVolts(1, 0.5, 1000, 0); // 1 V a millisecond
             c.wr(PINASSIGN0, 0xFFFFFF02);              // U0_TXD on PIO0_2, high while idle
             c.at(20000);
             c.chip.pins().net(1).follow(c.chip.seconds());
         },
         [&](LoggedChip &c) {
             c.log.push_back(std::to_string(c.chip.pins().net(1).volts(c.chip.seconds())));
             c.at(40000);
             c.chip.pins().net(1).follow(c.chip.seconds());
             c.look(PIN0);
             c.wr(PINASSIGN0, 0xFFFFFFFF);
             c.look(PIN0);
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

// A state saved from a chip wired otherwise (another driver on a pad, a terminal more or less)
// is refused with what differs.
TEST(PinsState, AChipWiredOtherwiseRefusesTheState) {
    const struct {
        const char *what;
        std::function<void(LoggedChip &)> saved, loading;
        const char *error;
    } cases[] = {
        {"a part on PIO0_3 of the loading chip only", [](LoggedChip &) {},
         [](LoggedChip &c) { c.chip.pins().net(3).attach("sensor", Net::Kind::kOpenDrain); },
         "the snapshot has 2 drivers on PIO0_3 where the board has 3"},
        {"a terminal on the saving chip only", [](LoggedChip &c) { c.attachTerminal(4, 0, 9600); },
         [](LoggedChip &) {}, "the snapshot has 3 drivers on PIO0_0 where the board has 2"},
        {"a terminal without a pad to drive", [](LoggedChip &c) { c.attachTerminal(4, 0, 9600); },
         [](LoggedChip &c) { c.chip.pins().net(0).attach("the terminal", Net::Kind::kPushPull); },
         "the snapshot has 1 terminals where the board has 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoggedChip saved, loading;
        c.saved(saved);
        c.loading(loading);
        std::vector<uint8_t> bytes = saved.save();
        try {
            loading.load(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

} // namespace
} // namespace lpc810sim
