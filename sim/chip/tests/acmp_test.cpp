#include "chip_fixture.h"

#include <cmath>

namespace lpc810sim {
namespace {

constexpr uint32_t ACMP = 0x40024000, CTRL = ACMP, LAD = ACMP + 4, PINASSIGN8 = 0x4000C020;
constexpr uint32_t kCompStat = 1u << 21, kCompEdge = 1u << 23, kEdgeClr = 1u << 20;
constexpr uint32_t kLadder = 0, kI1 = 1, kI2 = 2, kBandgap = 6;
constexpr double kHz = 12e6; // the IRC after reset

uint32_t inputs(uint32_t plus, uint32_t minus) {
    return plus << 8 | minus << 11;
}
uint32_t ladder(uint32_t step) {
    return step << 1 | 1;
} // LADEN
uint32_t hysteresis(uint32_t code) {
    return code << 25;
}
uint32_t edgeSel(uint32_t code) {
    return code << 3;
}

// The comparator clocked, out of reset and powered, ACMP_I1 and ACMP_I2 on their pads.
struct AcmpTest : ChipTest {
    std::vector<std::pair<bool, double>> outputs;
    AcmpTest() {
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | 1u << 19);
        wr(PRESETCTRL, rd(PRESETCTRL) | 1u << 12);
        wr(PDRUNCFG, rd(PDRUNCFG) & ~(1u << 15));
        wr(PINENABLE0, rd(PINENABLE0) & ~3u);
        chip.acmp().onOutput([this](bool level, double s) { outputs.emplace_back(level, s); });
    }
    void volts(unsigned pin, double v, double slope = 0, double seconds = 0) {
        chip.pins().driveVolts(pin, v, slope, seconds);
    }
    bool stat() { return rd(CTRL) & kCompStat; }
};

// Each input source against a fixed voltage on ACMP_I2 (1.60 V): the ladder's steps of VDD, the
// 0.9 V band-gap, ACMP_I1, and the sources that read 0 V.
TEST_F(AcmpTest, InputsAgainstTheLadderAndTheBandgap) {
    const struct {
        uint32_t minus, lad;
        double i1;
        bool high;
    } rows[] = {
        {kLadder, ladder(15), 0, true},           // 15 / 31 * 3.3 = 1.597 V
        {kLadder, ladder(16), 0, false},          // 1.703 V
        {kLadder, ladder(31), 0, false},          // VDD
        {kLadder, ladder(0), 0, true},            // VSS
        {kLadder, 16u << 1, 0, true},             // LADEN 0: 0 V
        {kLadder, ladder(16) | 1u << 6, 0, true}, // VDDCMP, not bonded: 0 V
        {kBandgap, 0, 0, true},
        {kI1, 0, 1.59, true},
        {kI1, 0, 1.61, false},
        {5, 0, 0, true}, // reserved: 0 V
    };
    volts(1, 1.6);
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        volts(0, r.i1);
        wr(LAD, r.lad);
        wr(CTRL, inputs(kI2, r.minus));
        EXPECT_EQ(stat(), r.high);
    }
    EXPECT_NE(
        std::find(notes.begin(), notes.end(),
                  "ACMP: the ladder's reference VDDCMP has no pin on the LPC810: it reads 0 V"),
        notes.end());
}

// The ladder follows VDD: 15 / 31 of 3.0 V is 1.452 V, below 1.5 V on ACMP_I2.
TEST_F(AcmpTest, LadderFollowsTheSupply) {
    volts(1, 1.5);
    wr(LAD, ladder(15));
    wr(CTRL, inputs(kI2, kLadder));
    EXPECT_FALSE(stat());
    chip.pins().setVdd(3.0, chip.seconds());
    wr(CTRL, inputs(kI2, kLadder));
    EXPECT_TRUE(stat());
}

// A triangle on ACMP_I2 (0 to 3.3 V in 1 ms and back) against ladder step 15: the output changes
// at the exact times the ramp crosses the ladder plus and minus half the hysteresis, COMPSTAT in
// the first cycle at or after.
TEST_F(AcmpTest, CrossingsWithHysteresisAtTheirTimes) {
    const double slope = 3300, step = 15 * 3.3 / 31;
    for (uint32_t code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        const double half = (code == 0 ? 0 : 2.5e-3 * (1u << (code - 1)));
        const double start = chip.seconds();
        outputs.clear();
        volts(1, 0, slope, start);
        wr(LAD, ladder(15));
        wr(CTRL, inputs(kI2, kLadder) | hysteresis(code));
        const double rise = start + (step + half) / slope;
        const uint64_t riseCycle = uint64_t(std::ceil(rise * kHz));
        at(riseCycle - 1);
        EXPECT_FALSE(stat());
        at(riseCycle);
        EXPECT_TRUE(stat());
        at(uint64_t((start + 1e-3) * kHz));
        volts(1, 3.3, -slope, start + 1e-3);
        const double fall = start + 1e-3 + (3.3 - (step - half)) / slope;
        at(uint64_t(std::ceil(fall * kHz)));
        EXPECT_FALSE(stat());
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_TRUE(outputs[0].first);
        EXPECT_NEAR(outputs[0].second, rise, 1e-12);
        EXPECT_FALSE(outputs[1].first);
        EXPECT_NEAR(outputs[1].second, fall, 1e-12);
        at(uint64_t((start + 3e-3) * kHz));
    }
}

// A ramp that turns back inside the hysteresis band changes nothing.
TEST_F(AcmpTest, RampTurningInsideTheBandLeavesTheOutput) {
    const double step = 15 * 3.3 / 31;
    volts(1, step - 0.1, 100, 0); // up to step + 5 mV at 1.05 ms
    wr(LAD, ladder(15));
    wr(CTRL, inputs(kI2, kLadder) | hysteresis(3)); // 10 mV either side
    at(uint64_t(1.05e-3 * kHz));
    volts(1, step + 0.005, -100, chip.seconds());
    at(uint64_t(3e-3 * kHz));
    EXPECT_TRUE(outputs.empty());
}

// COMPEDGE for the edges EDGESEL picks, the interrupt with it; EDGECLR clears and holds it clear.
TEST_F(AcmpTest, EdgeDetectionAndInterrupt) {
    const struct {
        uint32_t sel;
        bool onRise, onFall;
    } rows[] = {{0, false, true}, {1, true, false}, {2, true, true}, {3, true, true}};
    wr(LAD, ladder(15));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.sel);
        volts(1, 0);
        wr(CTRL, inputs(kI2, kLadder) | edgeSel(r.sel) | kEdgeClr);
        wr(CTRL, inputs(kI2, kLadder) | edgeSel(r.sel));
        irqs.clear();
        volts(1, 3.0, 0, chip.seconds());
        EXPECT_EQ(bool(rd(CTRL) & kCompEdge), r.onRise);
        wr(CTRL, inputs(kI2, kLadder) | edgeSel(r.sel) | kEdgeClr);
        EXPECT_FALSE(rd(CTRL) & kCompEdge);
        wr(CTRL, inputs(kI2, kLadder) | edgeSel(r.sel));
        volts(1, 0, 0, chip.seconds());
        EXPECT_EQ(bool(rd(CTRL) & kCompEdge), r.onFall);
        bool raised = std::find(irqs.begin(), irqs.end(), std::pair{11u, true}) != irqs.end();
        EXPECT_EQ(raised, r.onRise || r.onFall);
    }
    // Held clear: an edge while EDGECLR is 1 is lost.
    wr(CTRL, inputs(kI2, kLadder) | edgeSel(2) | kEdgeClr);
    volts(1, 3.0, 0, chip.seconds());
    EXPECT_TRUE(stat());
    EXPECT_FALSE(rd(CTRL) & kCompEdge);
}

// Powered down by PDRUNCFG the output is low and a crossing passes unseen; powered up it
// compares again.
TEST_F(AcmpTest, PowerDownSilencesTheOutput) {
    wr(LAD, ladder(15));
    wr(CTRL, inputs(kI2, kLadder) | edgeSel(2));
    volts(1, 3.0);
    EXPECT_TRUE(stat());
    wr(PDRUNCFG, rd(PDRUNCFG) | 1u << 15);
    EXPECT_FALSE(stat());
    EXPECT_FALSE(chip.acmp().hears(kI2));
    wr(CTRL, inputs(kI2, kLadder) | edgeSel(2) | kEdgeClr);
    wr(CTRL, inputs(kI2, kLadder) | edgeSel(2));
    volts(1, 0, 3300, chip.seconds());
    at(uint64_t(2e-3 * kHz));
    EXPECT_FALSE(rd(CTRL) & (kCompStat | kCompEdge));
    wr(PDRUNCFG, rd(PDRUNCFG) & ~(1u << 15));
    EXPECT_TRUE(stat());
    EXPECT_TRUE(chip.acmp().hears(kI2));
}

// ACMP_O through the switch matrix: the pad follows the output at the crossing's time.
TEST_F(AcmpTest, OutputOnAPinThroughTheSwitchMatrix) {
    std::vector<PinChange> changes;
    chip.pins().onChange([&](const PinChange &c) {
        if (c.pin == 4)
            changes.push_back(c);
    });
    wr(PINASSIGN8, 0xFFFF04FF); // ACMP_O on PIO0_4
    EXPECT_FALSE(chip.pins().level(4));
    volts(1, 0, 3300, chip.seconds());
    wr(LAD, ladder(15));
    wr(CTRL, inputs(kI2, kLadder));
    at(uint64_t(1e-3 * kHz));
    ASSERT_EQ(changes.size(), 2u) << "low when assigned, high at the crossing";
    EXPECT_TRUE(changes[1].level);
    EXPECT_NEAR(changes[1].seconds, 15.0 / 31 / 1000, 1e-12);
}

// An input whose pad PINENABLE0 does not give it reads 0 V, noted.
TEST_F(AcmpTest, InputOffItsPadReadsZero) {
    wr(PINENABLE0, rd(PINENABLE0) | 2u); // ACMP_I2 off PIO0_1
    volts(1, 3.0);
    wr(CTRL, inputs(kI2, kBandgap));
    EXPECT_FALSE(stat());
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "ACMP: ACMP_I2 is selected but not enabled in PINENABLE0: the input "
                        "reads 0 V"),
              notes.end());
    wr(PINENABLE0, rd(PINENABLE0) & ~2u);
    EXPECT_TRUE(stat()) << "the switch matrix's change reaches the comparator";
}

TEST_F(AcmpTest, ResetValuesAndReadOnlyBits) {
    EXPECT_EQ(rd(CTRL), 0u);
    EXPECT_EQ(rd(LAD), 0u);
    wr(CTRL, 0xFFFFFFFF & ~kEdgeClr);
    EXPECT_EQ(rd(CTRL) & ~kCompStat, 0x06003F58u);
    wr(LAD, 0xFFFFFFFF);
    EXPECT_EQ(rd(LAD), 0x7Fu);
    volts(1, 3.0);
    wr(CTRL, inputs(kI2, kBandgap));
    ASSERT_TRUE(stat());
    irqs.clear();
    wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 12));
    wr(PRESETCTRL, rd(PRESETCTRL) | 1u << 12);
    EXPECT_EQ(rd(CTRL), 0u);
    EXPECT_EQ(std::find(irqs.begin(), irqs.end(), std::pair{11u, true}), irqs.end())
        << "the reset's fall of the output is no edge";
}

} // namespace
} // namespace lpc810sim
