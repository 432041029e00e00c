#include "i2c_master.h"
#include "pcf8574_expander.h"

#include <gtest/gtest.h>

namespace lpc810board {
namespace {

using Bytes = std::vector<uint8_t>;

// LEDs on P0 and P1, buttons on P4 and P5, /INT on a net with a pull-up.
struct Pcf8574Test : ::testing::Test, I2cMaster {
    Net interrupt{"INT", Net::Pull::kUp, true, [](const std::string &) {}};
    Pcf8574Expander expander{sda, scl, "pcf8574", 0x20, clock, &interrupt, 0x03, 0x30};
};

// A 1 is a weak pull-up that a pressed button overrides, a 0 holds the pin low whatever the
// button does; a read gives the levels.
TEST_F(Pcf8574Test, QuasiBidirectionalPins) {
    EXPECT_EQ(read(0x20, 1), (Bytes{0xFF})) << "all high at power-on";
    EXPECT_EQ(expander.lit(), 0);
    ASSERT_TRUE(write(0x20, {0xEE})); // P0 and P4 low
    EXPECT_EQ(expander.lit(), 0x01);
    EXPECT_TRUE(expander.press(5, true, clock.now()));
    EXPECT_TRUE(expander.press(4, true, clock.now()));
    EXPECT_EQ(read(0x20, 2), (Bytes{0xCE, 0xCE}));
    EXPECT_TRUE(expander.press(4, false, clock.now()));
    EXPECT_EQ(read(0x20, 1), (Bytes{0xCE})) << "P4 written low stays low";
    EXPECT_FALSE(expander.press(2, true, clock.now())) << "no button on P2";
}

// /INT goes low on an input change and lets go on a read, a write, or the pin going back.
TEST_F(Pcf8574Test, InterruptOnInputChange) {
    std::vector<std::pair<bool, double>> changes;
    interrupt.onChange([&](bool level, double s) { changes.emplace_back(level, s); });
    expander.press(4, true, 1.0);
    EXPECT_FALSE(interrupt.level());
    expander.press(4, false, 1.5);
    EXPECT_TRUE(interrupt.level()) << "back to what was last read";
    expander.press(4, true, 2.0);
    clock.advance(2.0);
    EXPECT_EQ(read(0x20, 1), (Bytes{0xEF}));
    EXPECT_TRUE(interrupt.level()) << "cleared by the read";
    expander.press(4, false, 3.0);
    EXPECT_FALSE(interrupt.level());
    clock.advance(3.0);
    ASSERT_TRUE(write(0x20, {0xFF}));
    EXPECT_TRUE(interrupt.level()) << "cleared by the write";
    using Changes = std::vector<std::pair<bool, double>>;
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ((Changes{changes.begin(), changes.begin() + 4}),
              (Changes{{false, 1.0}, {true, 1.5}, {false, 2.0}, {true, changes[3].second}}));
}

TEST_F(Pcf8574Test, AddressesOfBothVariants) {
    I2cMaster bus;
    Pcf8574Expander a(bus.sda, bus.scl, "pcf8574a", 0x3F, bus.clock, nullptr);
    EXPECT_TRUE(bus.write(0x3F, {0x00}));
    EXPECT_FALSE(bus.write(0x27, {0x00}));
    EXPECT_EQ(a.levels(), 0x00);
    EXPECT_FALSE(write(0x21, {0x00}));
    EXPECT_EQ(expander.levels(), 0xFF);
}

TEST_F(Pcf8574Test, NackFaultLeavesThePinsAlone) {
    expander.target().setFault(I2cTarget::Fault::kNack, clock.now());
    EXPECT_FALSE(write(0x20, {0x00}));
    EXPECT_EQ(expander.levels(), 0xFF);
}

} // namespace
} // namespace lpc810board
