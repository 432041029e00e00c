#include "shift_register_595.h"

#include "manual_clock.h"

#include <gtest/gtest.h>

#include <deque>

namespace lpc810board {
namespace {

using Drive = Net::Drive;

// The nets of one or two 595s, each input with a driver of the test's; edges 1 us apart.
struct ShiftRegister595Test : ::testing::Test {
    ManualClock clock;
    std::deque<Net> nets;
    Net &net(const char *name, Net::Pull pull = Net::Pull::kDown) {
        return nets.emplace_back(name, pull, pull == Net::Pull::kUp, [](const std::string &) {});
    }
    Net &ser = net("SER"), &srclk = net("SRCLK"), &rclk = net("RCLK"), &oe = net("/OE"),
        &srclr = net("/SRCLR", Net::Pull::kUp), &qhPrime = net("QH'");
    std::array<Net *, 8> q;

    ShiftRegister595Test() {
        for (unsigned i = 0; i < 8; ++i)
            q[i] = &net("Q");
    }
    ShiftRegister595::Nets wiring() { return {ser, srclk, rclk, &oe, &srclr, &qhPrime, q}; }
    void set(Net &n, bool high) {
        driver(n).set(high ? Drive::kHigh : Drive::kLow, clock.now());
        clock.advance(clock.now() + 1e-6);
    }
    void pulse(Net &n) {
        set(n, true);
        set(n, false);
    }
    // Shifts `bits` in, the first one first.
    void shiftIn(const std::vector<bool> &bits) {
        for (bool b : bits) {
            set(ser, b);
            pulse(srclk);
        }
    }
    uint8_t qLevels() const {
        uint8_t v = 0;
        for (unsigned i = 0; i < 8; ++i)
            v |= uint8_t(q[i]->level() << i);
        return v;
    }

  private:
    Net::Driver &driver(Net &n) {
        for (auto &[net, d] : drivers_)
            if (net == &n)
                return *d;
        return *drivers_.emplace_back(&n, &n.attach("test", Net::Kind::kPushPull)).second;
    }
    std::vector<std::pair<Net *, Net::Driver *>> drivers_;
};

std::vector<bool> bitsOf(uint8_t byte) { // MSB first, as SPI sends it
    std::vector<bool> bits;
    for (int i = 7; i >= 0; --i)
        bits.push_back((byte >> i) & 1);
    return bits;
}

TEST_F(ShiftRegister595Test, ShiftsOnSrclkAndShowsOnRclk) {
    ShiftRegister595 sr(wiring(), clock);
    shiftIn(bitsOf(0xB2)); // the first bit in ends at QH
    EXPECT_EQ(sr.shiftRegister(), 0xB2);
    EXPECT_EQ(sr.outputs().latched, 0);
    EXPECT_EQ(qLevels(), 0);
    EXPECT_TRUE(qhPrime.level()); // QH, the first bit
    pulse(rclk);
    EXPECT_EQ(sr.outputs().latched, 0xB2);
    EXPECT_TRUE(sr.outputs().enabled);
    EXPECT_EQ(qLevels(), 0xB2);
    // A falling edge does neither.
    set(ser, false);
    set(srclk, true);
    set(rclk, true);
    set(srclk, false);
    set(rclk, false);
    EXPECT_EQ(sr.shiftRegister(), 0x64);
    EXPECT_EQ(qLevels(), 0x64);
}

TEST_F(ShiftRegister595Test, OutputEnableTurnsTheOutputsOffNotQhPrime) {
    ShiftRegister595 sr(wiring(), clock);
    shiftIn(bitsOf(0xFF));
    pulse(rclk);
    set(oe, true);
    EXPECT_FALSE(sr.outputs().enabled);
    EXPECT_EQ(sr.outputs().latched, 0xFF);
    for (Net *n : q)
        EXPECT_EQ(n->state().source, Net::Source::kPulled);
    EXPECT_TRUE(qhPrime.level());
    EXPECT_EQ(qhPrime.state().source, Net::Source::kDriven);
    set(oe, false);
    EXPECT_EQ(qLevels(), 0xFF);
}

TEST_F(ShiftRegister595Test, SrclrClearsAndHoldsTheShiftRegisterOnly) {
    ShiftRegister595 sr(wiring(), clock);
    shiftIn(bitsOf(0xFF));
    pulse(rclk);
    set(srclr, false);
    EXPECT_EQ(sr.shiftRegister(), 0);
    EXPECT_FALSE(qhPrime.level());
    shiftIn({true}); // held clear
    EXPECT_EQ(sr.shiftRegister(), 0);
    EXPECT_EQ(sr.outputs().latched, 0xFF);
    EXPECT_EQ(qLevels(), 0xFF);
    pulse(rclk);
    EXPECT_EQ(qLevels(), 0);
    set(srclr, true);
    shiftIn({true});
    EXPECT_EQ(sr.shiftRegister(), 1);
}

// Two in a chain on one SRCLK and RCLK: the second's SER is the first's QH'.
TEST_F(ShiftRegister595Test, ChainsThroughQhPrime) {
    Net &qhPrime2 = net("QH' 2");
    std::array<Net *, 8> none{};
    ShiftRegister595 first(wiring(), clock);
    ShiftRegister595 second({qhPrime, srclk, rclk, nullptr, nullptr, &qhPrime2, none}, clock);
    std::vector<bool> bits = bitsOf(0xC5), low = bitsOf(0x3A);
    bits.insert(bits.end(), low.begin(), low.end());
    shiftIn(bits);
    pulse(rclk);
    EXPECT_EQ(first.outputs().latched, 0x3A);
    EXPECT_EQ(second.outputs().latched, 0xC5);
    EXPECT_TRUE(qhPrime2.level());
}

// RCLK and SRCLK on one net: the outputs show the register as it was before each shift.
TEST_F(ShiftRegister595Test, RclkOnSrclkFollowsOneClockBehind) {
    std::array<Net *, 8> none{};
    ShiftRegister595 sr({ser, srclk, srclk, nullptr, nullptr, nullptr, none}, clock);
    shiftIn(bitsOf(0xA5));
    EXPECT_EQ(sr.shiftRegister(), 0xA5);
    EXPECT_EQ(sr.outputs().latched, 0xA5 >> 1);
}

} // namespace
} // namespace lpc810board
