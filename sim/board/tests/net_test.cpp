#include "net.h"

#include <gtest/gtest.h>

#include <limits>

namespace lpc810board {
namespace {

using Drive = Net::Drive;
using Kind = Net::Kind;
using Pull = Net::Pull;
using Source = Net::Source;

constexpr Drive R = Drive::kReleased, L = Drive::kLow, H = Drive::kHigh;
constexpr Kind PP = Kind::kPushPull, OD = Kind::kOpenDrain;

struct NetTest : ::testing::Test {
    std::vector<std::string> notes;
    std::vector<std::pair<bool, double>> changes;
    Net net{"SDA", Pull::kUp, true, [this](const std::string &n) { notes.push_back(n); }};
    NetTest() {
        net.onChange([this](bool level, double seconds) { changes.emplace_back(level, seconds); });
    }
};

// Two drivers of each kind pair against every pull, from a net that was high before.
TEST_F(NetTest, Resolution) {
    const struct {
        Kind kindA;
        Drive a;
        Kind kindB;
        Drive b;
        Pull pull;
        bool level;
        Source source;
        bool contention;
    } rows[] = {
        {PP, R, PP, R, Pull::kUp, true, Source::kPulled, false},
        {PP, R, PP, R, Pull::kDown, false, Source::kPulled, false},
        {PP, R, PP, R, Pull::kKeeper, true, Source::kPulled, false},
        {PP, R, PP, R, Pull::kNone, true, Source::kFloating, false},
        {PP, L, PP, R, Pull::kUp, false, Source::kDriven, false},
        {PP, H, PP, R, Pull::kDown, true, Source::kDriven, false},
        {PP, H, PP, H, Pull::kDown, true, Source::kDriven, false},
        {PP, H, PP, L, Pull::kUp, false, Source::kDriven, true},
        {PP, L, PP, H, Pull::kNone, false, Source::kDriven, true},
        // open-drain: a high lets go, so the pull or the other driver decides; wired-AND
        {OD, H, OD, H, Pull::kUp, true, Source::kPulled, false},
        {OD, H, OD, H, Pull::kDown, false, Source::kPulled, false},
        {OD, H, OD, H, Pull::kNone, true, Source::kFloating, false},
        {OD, L, OD, H, Pull::kUp, false, Source::kDriven, false},
        {OD, H, OD, L, Pull::kUp, false, Source::kDriven, false},
        {OD, L, OD, L, Pull::kUp, false, Source::kDriven, false},
        {OD, H, PP, H, Pull::kDown, true, Source::kDriven, false},
        {OD, L, PP, H, Pull::kUp, false, Source::kDriven, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Net n{"n", Pull::kUp, true, [](const std::string &) {}};
        Net::Driver &a = n.attach("a", r.kindA);
        Net::Driver &b = n.attach("b", r.kindB);
        a.setDrive(r.a);
        b.setDrive(r.b);
        n.setPull(r.pull);
        n.settle(0);
        EXPECT_EQ(n.state().level, r.level);
        EXPECT_EQ(n.state().source, r.source);
        EXPECT_EQ(n.state().contention, r.contention);
    }
}

TEST_F(NetTest, KeeperAndFloatingHoldTheLastLevel) {
    Net::Driver &d = net.attach("d", PP);
    for (Pull pull : {Pull::kKeeper, Pull::kNone}) {
        SCOPED_TRACE(int(pull));
        net.setPull(pull);
        d.set(L, 1);
        d.set(R, 2);
        EXPECT_FALSE(net.level());
        d.set(H, 3);
        d.set(R, 4);
        EXPECT_TRUE(net.level());
    }
}

// The pad's pull and a board resistor when nobody drives, from a net that was low before: the
// stronger pull wins where they disagree, either beats the pad's keeper, and a driver beats both.
TEST_F(NetTest, PadPullAndBoardResistor) {
    const struct {
        Pull pad;
        Pull board;
        double ohms;
        Drive drive;
        bool level;
        Source source;
    } rows[] = {
        {Pull::kNone, Pull::kUp, 4.7e3, R, true, Source::kPulled},
        {Pull::kKeeper, Pull::kUp, 4.7e3, R, true, Source::kPulled},
        {Pull::kDown, Pull::kUp, 4.7e3, R, true, Source::kPulled},  // 4.7k beats the pad's
        {Pull::kDown, Pull::kUp, 100e3, R, false, Source::kPulled}, // a weak one does not
        {Pull::kUp, Pull::kDown, 10e3, R, false, Source::kPulled},
        {Pull::kDown, Pull::kNone, 4.7e3, R, false, Source::kPulled},
        {Pull::kNone, Pull::kNone, 4.7e3, R, false, Source::kFloating},
        {Pull::kUp, Pull::kUp, 4.7e3, L, false, Source::kDriven},
        {Pull::kDown, Pull::kDown, 4.7e3, H, true, Source::kDriven},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Net n{"n", Pull::kDown, false, [](const std::string &) {}};
        n.attach("d", PP).setDrive(r.drive);
        n.setPull(r.pad);
        n.setBoardPull(r.board, r.ohms);
        n.settle(0);
        EXPECT_EQ(n.state().level, r.level);
        EXPECT_EQ(n.state().source, r.source);
    }
}

// The pad's mode changes under a board pull-up (IOCON written) without a glitch, and taking the
// resistor off leaves the pad's pull.
TEST_F(NetTest, BoardPullUpOutlastsThePadsMode) {
    net.setBoardPull(Pull::kUp, 4.7e3);
    net.setPull(Pull::kNone);
    net.settle(1);
    net.setPull(Pull::kDown);
    net.settle(2);
    EXPECT_TRUE(changes.empty());
    net.setBoardPull(Pull::kNone, 0);
    net.settle(3);
    EXPECT_EQ(changes, (std::vector<std::pair<bool, double>>{{false, 3}}));
}

// A driver that changes its kind while high lets the net go, or takes it again.
TEST_F(NetTest, KindChangeOfAHighDriver) {
    Net::Driver &pad = net.attach("pad", PP);
    net.setPull(Pull::kDown);
    pad.set(H, 1);
    EXPECT_TRUE(net.level());
    pad.setKind(OD);
    net.settle(2);
    EXPECT_FALSE(net.level());
    EXPECT_FALSE(pad.drives());
    pad.setKind(PP);
    net.settle(3);
    EXPECT_TRUE(net.level());
    EXPECT_EQ(changes, (std::vector<std::pair<bool, double>>{{false, 2}, {true, 3}}));
}

// Two open-drain parts pull the line low in turn: the listeners hear each real change once, at
// its time, and nothing for a driver that joins a low already there.
TEST_F(NetTest, ListenersHearEachChangeOnceAtItsTime) {
    Net::Driver &a = net.attach("a", OD);
    Net::Driver &b = net.attach("b", OD);
    a.set(L, 0.5);
    b.set(L, 0.75);
    a.set(H, 1.0);
    b.set(H, 1.25);
    b.set(H, 1.5);
    net.setPull(Pull::kUp);
    net.settle(1.75);
    using Changes = std::vector<std::pair<bool, double>>;
    EXPECT_EQ(changes, (Changes{{false, 0.5}, {true, 1.25}}));
    EXPECT_TRUE(notes.empty());
}

// Several changes settled together are heard as their outcome: a pull-down released pad
// switched to a pull-up and a high in one step does not dip.
TEST_F(NetTest, ChangesSettledTogetherAreOne) {
    Net::Driver &pad = net.attach("pad", PP);
    pad.setDrive(H);
    net.setPull(Pull::kDown);
    net.settle(1);
    pad.setDrive(R);
    net.setPull(Pull::kUp);
    net.settle(2);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NetTest, ContentionNotedOnceNamingTheDrivers) {
    Net::Driver &chip = net.attach("the chip", PP);
    Net::Driver &outside = net.attach("outside", PP);
    Net::Driver &eeprom = net.attach("eeprom", OD);
    chip.set(H, 1);
    outside.set(L, 2);
    eeprom.set(L, 3);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "SDA: contention, outside low against the chip high: it reads low");
    outside.set(R, 4);
    eeprom.set(H, 5);
    outside.set(L, 6);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_FALSE(net.level());
}

TEST_F(NetTest, FloatNotedOnce) {
    Net::Driver &d = net.attach("d", PP);
    net.setPull(Pull::kNone);
    d.set(L, 1);
    EXPECT_TRUE(notes.empty()) << "driven, not floating";
    d.set(R, 2);
    d.set(H, 3);
    d.set(R, 4);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "SDA floats (no pull resistor, not driven): it keeps its last level");
    EXPECT_EQ(net.state().source, Source::kFloating);
}

// Each source's voltage at VDD = 3.3 V, from a net that was high: rails, the pulls' divider, the
// keeper's rail, an analog driver over every pull and under every driven level.
TEST_F(NetTest, Voltages) {
    constexpr double kAnalog = 1.25, kNoVolts = -1;
    const struct {
        Drive drive;
        double volts; // of the analog driver, kNoVolts for none
        Pull pad;
        Pull board;
        double ohms;
        double expected;
        Source source;
        bool contention;
    } rows[] = {
        {H, kNoVolts, Pull::kDown, Pull::kNone, 0, 3.3, Source::kDriven, false},
        {L, kNoVolts, Pull::kUp, Pull::kNone, 0, 0, Source::kDriven, false},
        {R, kNoVolts, Pull::kUp, Pull::kNone, 0, 3.3, Source::kPulled, false},
        {R, kNoVolts, Pull::kDown, Pull::kNone, 0, 0, Source::kPulled, false},
        {R, kNoVolts, Pull::kKeeper, Pull::kNone, 0, 3.3, Source::kPulled, false},
        {R, kNoVolts, Pull::kNone, Pull::kUp, 4.7e3, 3.3, Source::kPulled, false},
        // 50 kOhm up against 4.7 kOhm down: 3.3 * 4.7 / 54.7
        {R, kNoVolts, Pull::kUp, Pull::kDown, 4.7e3, 0.283547, Source::kPulled, false},
        {R, kNoVolts, Pull::kDown, Pull::kUp, 10e3, 2.75, Source::kPulled, false},
        {R, kNoVolts, Pull::kNone, Pull::kNone, 0, 3.3, Source::kFloating, false},
        {R, kAnalog, Pull::kUp, Pull::kDown, 4.7e3, kAnalog, Source::kAnalog, false},
        {R, kAnalog, Pull::kNone, Pull::kNone, 0, kAnalog, Source::kAnalog, false},
        {H, kAnalog, Pull::kNone, Pull::kNone, 0, 3.3, Source::kDriven, true},
        {L, kAnalog, Pull::kUp, Pull::kNone, 0, 0, Source::kDriven, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Net n{"n", Pull::kUp, true, [](const std::string &) {}};
        n.attach("pad", PP).setDrive(r.drive);
        n.setPull(r.pad);
        n.setBoardPull(r.board, r.ohms);
        n.settle(0);
        if (r.volts != kNoVolts)
            n.attach("source", PP).setVolts(r.volts, 0, 0);
        EXPECT_NEAR(n.volts(0), r.expected, 1e-6);
        EXPECT_EQ(n.state().source, r.source);
        EXPECT_EQ(n.state().contention, r.contention);
    }
}

TEST_F(NetTest, FloatingKeepsTheLastVoltage) {
    Net::Driver &source = net.attach("source", PP);
    net.setPull(Pull::kNone);
    source.setVolts(1.7, 0, 1);
    source.set(R, 2);
    EXPECT_DOUBLE_EQ(net.volts(3), 1.7);
    EXPECT_EQ(net.state().source, Source::kFloating);
}

// The level against VIL = 0.99 V and VIH = 2.31 V: between them the last level holds, whichever
// way the voltage came in.
TEST_F(NetTest, ThresholdsWithHysteresis) {
    Net::Driver &source = net.attach("source", PP);
    const struct {
        double volts;
        bool level;
    } steps[] = {{3.3, true},    {1.0, true},   {0.991, true}, {0.989, false}, {2.0, false},
                 {2.309, false}, {2.311, true}, {1.5, true},   {0, false}};
    double t = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.volts);
        source.setVolts(s.volts, 0, t += 1);
        EXPECT_EQ(net.level(), s.level);
    }
}

// A ramp crosses the threshold at its exact time; follow() there changes the level, which the
// listeners hear at that time. A new supply moves the thresholds.
TEST_F(NetTest, RampCrossesAtItsTime) {
    Net::Driver &source = net.attach("source", PP);
    source.setVolts(3.3, -1.0, 2); // down 1 V/s from 3.3 V at 2 s: 0.99 V at 4.31 s
    EXPECT_TRUE(net.level());
    double crossing = net.nextCrossing(2);
    EXPECT_NEAR(crossing, 4.31, 1e-12);
    net.follow(crossing);
    EXPECT_FALSE(net.level());
    EXPECT_EQ(net.nextCrossing(crossing), std::numeric_limits<double>::infinity());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_DOUBLE_EQ(changes[0].second, crossing);
    source.setVolts(0.5, 1.0, 5); // up: 0.7 * 2.0 V = 1.4 V at 5.9 s with VDD = 2.0 V
    net.setVdd(2.0);
    net.settle(5);
    EXPECT_NEAR(net.nextCrossing(5), 5.9, 1e-12);
}

TEST_F(NetTest, ContentionAgainstAVoltageNamesTheSource) {
    Net::Driver &chip = net.attach("the chip", PP);
    Net::Driver &outside = net.attach("outside", PP);
    chip.set(H, 1);
    outside.setVolts(1.25, 0, 2);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "SDA: contention, outside at 1.250 V against the chip high: the driven "
                        "level wins");
    EXPECT_TRUE(net.level());
    chip.set(R, 3);
    EXPECT_DOUBLE_EQ(net.volts(3), 1.25);
    EXPECT_TRUE(net.level()) << "1.25 V lies between VIL and VIH: the chip's high holds";
}

} // namespace
} // namespace lpc810board
