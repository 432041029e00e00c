#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t PINT = 0xA0004000, ISEL = PINT, IENR = PINT + 0x04, SIENR = PINT + 0x08,
                   CIENR = PINT + 0x0C, IENF = PINT + 0x10, SIENF = PINT + 0x14, RISE = PINT + 0x1C,
                   FALL = PINT + 0x20, IST = PINT + 0x24, PMCTRL = PINT + 0x28, PMSRC = PINT + 0x2C,
                   PMCFG = PINT + 0x30;
constexpr uint32_t PINTSEL0 = SYSCON + 0x178;

using Irqs = std::vector<std::pair<unsigned, bool>>;

struct PintTest : ChipTest {
    int rxevs = 0;
    PintTest() {
        chip.onRxev([this] { ++rxevs; });
    }
    void driveNow(unsigned pin, int level) { chip.pins().drive(pin, level, chip.seconds()); }
    // The change, and the system clocks it takes to pass the synchroniser.
    void drive(unsigned pin, int level) {
        driveNow(pin, level);
        at(now() + Pint::kSyncCycles);
    }
};

TEST_F(PintTest, ResetValuesAndWriteOnlyRegisters) {
    for (uint32_t offset = 0; offset <= 0x30; offset += 4)
        EXPECT_EQ(rd(PINT + offset), 0u) << chip.registerName(PINT + offset);
    wr(SIENR, 0x1FF);
    EXPECT_EQ(rd(IENR), 0xFFu);
    EXPECT_EQ(rd(SIENR), 0u);
    wr(CIENR, 0x0F);
    EXPECT_EQ(rd(IENR), 0xF0u);
    wr(PMSRC, 0xFFFFFFFF);
    EXPECT_EQ(rd(PMSRC), 0xFFFFFF00u) << "bits 7:0 reserved";
    wr(PMCFG, 0xFFFFFFFF);
    EXPECT_EQ(rd(PMCFG), 0xFFFFFF7Fu) << "slice 7 always ends a term";
    EXPECT_EQ(chip.registerName(PINTSEL0 + 12), "SYSCON.PINTSEL3");
}

TEST_F(PintTest, EdgeModeFallingEdgeOnPio01) {
    wr(PINTSEL0 + 4, 1); // input 1 is PIO0_1
    wr(SIENF, 2);
    drive(1, 1);
    EXPECT_EQ(rd(RISE), 0u) << "already high: no edge";
    drive(1, 0);
    EXPECT_EQ(rd(FALL), 2u);
    EXPECT_EQ(rd(IST), 2u);
    EXPECT_EQ(irqs, (Irqs{{25, true}}));
    drive(1, 1);
    EXPECT_EQ(rd(RISE), 2u) << "seen, though not enabled";
    EXPECT_EQ(rd(IST), 2u);
    wr(IST, 2);
    EXPECT_EQ(rd(RISE) | rd(FALL) | rd(IST), 0u);
    EXPECT_EQ(rd(IENF), 2u) << "an edge input keeps its enables";
    EXPECT_EQ(irqs.back(), std::make_pair(25u, false));
}

TEST_F(PintTest, LevelModeAndIstSwapsTheActiveLevel) {
    wr(PINTSEL0, 3); // input 0 is PIO0_3, pulled up
    wr(ISEL, 1);
    wr(IENR, 1); // active low: IENF 0
    EXPECT_TRUE(irqs.empty());
    drive(3, 0);
    EXPECT_EQ(rd(IST), 1u);
    drive(3, 1);
    EXPECT_EQ(rd(IST), 0u);
    EXPECT_EQ(irqs, (Irqs{{24, true}, {24, false}}));
    wr(IST, 1);
    EXPECT_EQ(rd(IENF), 1u) << "now active high";
    EXPECT_EQ(rd(IST), 1u);
}

TEST_F(PintTest, NewSelectionIsNoEdgeButInversionIs) {
    drive(1, 0);
    wr(PINTSEL0, 1); // from PIO0_0 (high) to PIO0_1 (low)
    EXPECT_EQ(rd(FALL), 0u);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 18));
    wr(0x4004402C, 0x90 | (1u << 6)); // IOCON PIO0_1 inverted
    at(now() + Pint::kSyncCycles);
    EXPECT_EQ(rd(RISE), 1u);
}

// (input 0 high) AND (input 1 rose) ends at slice 1: interrupt 25; input 2 low alone at slice 7.
TEST_F(PintTest, PatternMatchProductTermsAndRxev) {
    wr(PINTSEL0 + 4, 1);
    wr(PINTSEL0 + 8, 2);
    wr(PMSRC, (0u << 8) | (1u << 11) | (2u << 14) | (2u << 29));
    // Slices 2-6 are constant 1 (CFG 0), so the term that ends at slice 7 is slice 7 alone.
    uint32_t cfg = (4u << 8) | (1u << 11) | (1u << 1) | (5u << 29);
    wr(PMCFG, cfg);
    wr(PMCTRL, 3);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0u);
    drive(1, 0);
    drive(1, 1);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0x02u);
    EXPECT_EQ(irqs, (Irqs{{25, true}}));
    EXPECT_EQ(rxevs, 1);
    drive(0, 0);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0u) << "the level went";
    drive(2, 0);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0x80u);
    EXPECT_EQ(rxevs, 2);
    EXPECT_EQ(irqs.back(), std::make_pair(31u, true));
    wr(PMCFG, cfg); // rewriting clears the sticky edge: slice 1 waits for a new one
    drive(0, 1);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0x80u);
}

// A change reaches the flags two system clocks later, a pulse of one clock included; with the
// system clock stopped (deep-sleep) or the block's clock gated off, at once.
TEST_F(PintTest, PadChangesPassTheSynchroniser) {
    wr(PINTSEL0 + 4, 1);
    wr(SIENF, 2);
    uint64_t t = now();
    driveNow(1, 0);
    EXPECT_EQ(rd(FALL), 0u);
    at(t + 1);
    EXPECT_EQ(rd(FALL), 0u);
    EXPECT_TRUE(irqs.empty());
    at(t + 2);
    EXPECT_EQ(rd(FALL), 2u);
    EXPECT_EQ(irqs, (Irqs{{25, true}}));
    driveNow(1, 1);
    at(t + 3);
    driveNow(1, 0);
    at(t + 4);
    EXPECT_EQ(rd(RISE), 2u) << "the rise at t + 2 got through";
    wr(FALL, 2);
    EXPECT_EQ(rd(FALL), 0u) << "the fall at t + 3 is still on its way";
    at(t + 5);
    EXPECT_EQ(rd(FALL), 2u);

    const struct {
        const char *what;
        std::function<void()> stopClock;
    } rows[] = {
        {"deep-sleep",
         [this] {
             wr(0x40020000, 1); // PMU PCON: deep-sleep
             chip.sleepChanged(true, true);
         }},
        {"GPIO clock off", [this] { wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 6)); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip.reset();
        wr(PINTSEL0 + 4, 1);
        wr(SIENF, 2);
        driveNow(1, 1);
        r.stopClock();
        driveNow(1, 0);
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 6)); // the registers answer again
        EXPECT_EQ(rd(FALL), 2u);
    }
}

// Two terms, (input 0 high) ending at slice 0 and (input 1 high) at slice 7: RXEV comes only
// when the OR of them goes from false to true, not for a second term or a term that goes.
TEST_F(PintTest, RxevOnlyWhenTheOrOfTheTermsBecomesTrue) {
    wr(PINTSEL0 + 4, 1);
    drive(0, 0);
    drive(1, 0);
    wr(PMSRC, 1u << 29);
    wr(PMCFG, 1u | (4u << 8) | (4u << 29));
    wr(PMCTRL, 3);
    const struct {
        unsigned pin;
        int level;
        uint32_t pmat;
        int rxevs;
    } steps[] = {
        {0, 1, 0x01, 1}, // the OR becomes true
        {1, 1, 0x81, 1}, // a second term while the first holds
        {0, 0, 0x80, 1}, // one term goes, the other holds
        {1, 0, 0x00, 1}, // the OR becomes false
        {1, 1, 0x80, 2}, // and true again
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(&s - steps));
        drive(s.pin, s.level);
        EXPECT_EQ(rd(PMCTRL) >> 24, s.pmat);
        EXPECT_EQ(rxevs, s.rxevs);
    }
    drive(1, 0);
    wr(PMCTRL, 1); // without ENA_RXEV
    drive(1, 1);
    EXPECT_EQ(rd(PMCTRL) >> 24, 0x80u);
    EXPECT_EQ(rxevs, 2);
}

// Slice 7 alone (slices 0-6 constant 1) on input 1, PIO0_1, in each configuration: PMAT bit 7
// once it is configured with the input at `from`, and after each of three changes of the input.
// Sticky edges stay until PMCFG is written again.
TEST_F(PintTest, EachSliceConfiguration) {
    const struct {
        const char *what;
        uint32_t cfg;
        int from;
        const char *bits; // configured, then after each change
    } rows[] = {
        {"constant 1", 0, 1, "1111"},
        {"sticky rising edge", 1, 1, "0011"},
        {"sticky falling edge", 2, 0, "0011"},
        {"sticky either edge, a rise first", 3, 0, "0111"},
        {"sticky either edge, a fall first", 3, 1, "0111"},
        {"high level", 4, 1, "1010"},
        {"low level", 5, 1, "0101"},
        {"constant 0", 6, 1, "0000"},
        {"edge event: only at the edge", 7, 1, "0000"},
    };
    wr(PINTSEL0 + 4, 1);
    wr(PMSRC, 1u << 29);
    wr(PMCTRL, 1);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        drive(1, r.from);
        wr(PMCFG, r.cfg << 29);
        std::string bits(1, char('0' + (rd(PMCTRL) >> 31)));
        for (int level : {1 - r.from, r.from, 1 - r.from}) {
            drive(1, level);
            bits += char('0' + (rd(PMCTRL) >> 31));
        }
        EXPECT_EQ(bits, r.bits);
    }
}

TEST_F(PintTest, EdgeEventSliceIsAPulse) {
    wr(PMSRC, 0);
    wr(PMCFG, 7u << 29); // slice 7: an edge of input 0, slices 0-6 constant 1
    wr(PMCTRL, 1);
    drive(0, 0);
    EXPECT_EQ(irqs, (Irqs{{31, true}, {31, false}}));
    EXPECT_EQ(rd(PMCTRL) >> 24, 0u);
}

// What a change of some pads could request: the enabled inputs that select them, or in pattern
// match every term with a slice on one of them, and RXEV if enabled.
TEST_F(PintTest, ReachedFromPads) {
    const struct {
        const char *what;
        uint32_t isel, ienr, ienf, pmctrl, pmsrc, pmcfg, pads, irqs;
        bool rxev;
    } rows[] = {
        {"nothing enabled", 0, 0, 0, 0, 0, 0, 0x3F, 0, false},
        {"falling edge on input 1", 0, 0, 0x2, 0, 0, 0, 1u << 1, 0x2, false},
        {"rising edge, another pad", 0, 0x2, 0, 0, 0, 0, 1u << 2, 0, false},
        {"active level high is not an enable", 0x2, 0, 0x2, 0, 0, 0, 1u << 1, 0, false},
        {"level enabled", 0x2, 0x2, 0, 0, 0, 0, 1u << 1, 0x2, false},
        // slices 0 and 1 on inputs 0 and 1 end a term at slice 1; slices 2-7 on input 0
        {"pattern: the term with input 1", 0, 0, 0, 0x3, 1u << 11, 0x2, 1u << 1, 0x2, true},
        {"pattern: input 0 is in both terms", 0, 0, 0, 0x3, 1u << 11, 0x2, 1u << 0, 0x82, true},
        {"pattern without RXEV", 0, 0, 0, 0x1, 1u << 11, 0x2, 1u << 1, 0x2, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        wr(PINTSEL0 + 4, 1); // input 1 is PIO0_1, the others PIO0_0
        for (auto [reg, value] : {std::pair{ISEL, r.isel},
                                  {IENR, r.ienr},
                                  {IENF, r.ienf},
                                  {PMSRC, r.pmsrc},
                                  {PMCFG, r.pmcfg},
                                  {PMCTRL, r.pmctrl}})
            wr(reg, value);
        bool rxev = false;
        EXPECT_EQ(chip.pint().reachedFrom(r.pads, rxev), r.irqs);
        EXPECT_EQ(rxev, r.rxev);
    }
}

// An edge latched, a level input at its active level, a change still in the synchroniser and
// the pattern match's sticky slices come back with a load.
TEST(PintState, LatchedEdgesAndChangesOnTheirWayGoOnAfterALoad) {
    auto setUp = [](LoggedChip &c) {
        for (unsigned n = 0; n < 4; ++n)
            c.wr(PINTSEL0 + 4 * n, n);
        c.wr(ISEL, 0x2); // input 1 level-sensitive
        c.wr(IENR, 0xF);
        c.wr(IENF, 0x5);
    };
    auto drive = [](LoggedChip &c, unsigned pin, int level) {
        c.chip.pins().drive(pin, level, c.chip.seconds());
    };
    const StateCase cases[] = {
        {"pin interrupts",
         [&](LoggedChip &c) {
             setUp(c);
             drive(c, 0, 0); // a falling edge latched on input 0
             c.at(10);
             drive(c, 2, 0);
             c.at(11); // still in the synchroniser
         },
         [&](LoggedChip &c) {
             c.at(20);
             c.look(FALL);
             c.look(IST);
             drive(c, 0, 1);
             drive(c, 1, 0);
             c.at(30);
             c.look(RISE);
             c.wr(IST, 0x3);
             c.look(IST);
         }},
        {"pattern match",
         [&](LoggedChip &c) {
             setUp(c);
             c.wr(PMSRC, 0u << 8 | 2u << 11);       // slice 0 on input 0, slice 1 on input 2
             c.wr(PMCFG, 0x1 | 2u << 8 | 2u << 11); // falling sticky on both, slice 0 ends one
             c.wr(PMCTRL, 0x3);
             drive(c, 0, 0);
             c.at(10);
         },
         [&](LoggedChip &c) {
             c.look(PMCTRL);
             drive(c, 2, 0);
             c.at(20);
             c.look(PMCTRL);
             c.look(IST);
         }},
    };
    for (const StateCase &c : cases)
        expectSameAfterLoad(c);
}

} // namespace
} // namespace lpc810sim
