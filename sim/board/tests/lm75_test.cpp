#include "i2c_master.h"
#include "lm75_sensor.h"

#include <gtest/gtest.h>

namespace lpc810board {
namespace {

using Bytes = std::vector<uint8_t>;

struct Lm75Test : ::testing::Test, I2cMaster {
    Net os{"OS", Net::Pull::kUp, true, [](const std::string &) {}};
    std::unique_ptr<Lm75Sensor> sensor;

    void make(Lm75Sensor::Series series) {
        sensor =
            std::make_unique<Lm75Sensor>(sda, scl, "lm75", 0x48, clock, std::move(series), &os);
    }
    Bytes readRegister(uint8_t pointer, size_t n = 2) {
        write(0x48, {pointer}, false);
        return read(0x48, n);
    }
    // Waits until just past the conversion at `seconds`.
    void until(double seconds) { clock.advance(seconds + 1e-3); }
};

// The temperature word: 9 bits left-justified, two's complement, 0.5 C steps, -55 to 125 C.
TEST_F(Lm75Test, TemperatureFormat) {
    const struct {
        double celsius;
        Bytes word;
    } rows[] = {
        {25.0, {0x19, 0x00}},  {21.5, {0x15, 0x80}},  {0.2, {0x00, 0x00}},
        {-0.5, {0xFF, 0x80}},  {-25.0, {0xE7, 0x00}}, {125.0, {0x7D, 0x00}},
        {150.0, {0x7D, 0x00}}, {-60.0, {0xC9, 0x00}}, {24.76, {0x19, 0x00}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.celsius);
        I2cMaster bus;
        Lm75Sensor s(bus.sda, bus.scl, "lm75", 0x48, bus.clock, {{0, r.celsius}}, nullptr);
        EXPECT_EQ(bus.read(0x48, 2), r.word) << "the pointer starts at the temperature";
    }
}

// A conversion every 100 ms, the first at power-on: a read gives the last one, and the
// register repeats MSB, LSB, MSB.
TEST_F(Lm75Test, ConversionsFollowTheSeries) {
    make({{0, 20.0}, {1.0, 30.0}});
    until(0.05);
    EXPECT_EQ(read(0x48, 3), (Bytes{0x14, 0x00, 0x14}));
    clock.advance(0.55);
    EXPECT_EQ(sensor->converted(), 25.0) << "converted at 0.5 s";
    until(2.0);
    EXPECT_EQ(sensor->converted(), 30.0);
    sensor->setTemperature(-10.5);
    EXPECT_EQ(sensor->converted(), 30.0) << "until the next conversion";
    until(2.1);
    EXPECT_EQ(readRegister(0), (Bytes{0xF5, 0x80}));
}

// A read that spans a conversion gives both bytes of the one before it.
TEST_F(Lm75Test, AReadKeepsItsConversion) {
    make({{0, 20.0}, {0.1, 20.5}});
    clock.advance(0.1 - 40 * kQuarter); // the conversion comes between address and LSB
    EXPECT_EQ(read(0x48, 2), (Bytes{0x14, 0x00}));
    EXPECT_EQ(read(0x48, 2), (Bytes{0x14, 0x80}));
}

TEST_F(Lm75Test, RegistersByThePointer) {
    make({{0, 22.0}});
    EXPECT_EQ(readRegister(1, 1), (Bytes{0x00}));
    EXPECT_EQ(readRegister(2), (Bytes{0x4B, 0x00})) << "THYST 75 C";
    EXPECT_EQ(readRegister(3), (Bytes{0x50, 0x00})) << "TOS 80 C";
    ASSERT_TRUE(write(0x48, {3, 0x1E, 0xFF})); // 30.5 C: the low 7 bits are not kept
    ASSERT_TRUE(write(0x48, {2, 0xE7, 0x80}));
    ASSERT_TRUE(write(0x48, {1, 0x18}));
    ASSERT_TRUE(write(0x48, {0, 0x7F, 0x00}));
    EXPECT_EQ(readRegister(3), (Bytes{0x1E, 0x80}));
    EXPECT_EQ(readRegister(2), (Bytes{0xE7, 0x80}));
    EXPECT_EQ(readRegister(1, 2), (Bytes{0x18, 0x18}));
    EXPECT_EQ(readRegister(0), (Bytes{0x16, 0x00})) << "read-only";
    // The pointer stays: a plain read gives the register last pointed at.
    EXPECT_EQ(read(0x48, 2), (Bytes{0x16, 0x00}));
}

// Comparator mode with the limits at 30 and 25 C and a fault queue of 2: active (low) from the
// second conversion above 30 C, inactive from the second below 25 C.
TEST_F(Lm75Test, OsComparatorModeWithFaultQueue) {
    make({{0, 20.0}, {1.0, 40.0}, {2.0, 20.0}});
    ASSERT_TRUE(write(0x48, {3, 30, 0}));
    ASSERT_TRUE(write(0x48, {2, 25, 0}));
    ASSERT_TRUE(write(0x48, {1, 1 << 3}));
    std::vector<std::pair<bool, double>> changes;
    os.onChange([&](bool level, double s) { changes.emplace_back(level, s); });
    clock.advance(3.0);
    // Above 30 C from 0.5 s: conversions at 0.6 and 0.7; below 25 C after 1.75 s: 1.8, 1.9.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].first);
    EXPECT_NEAR(changes[0].second, 0.7, 1e-9);
    EXPECT_TRUE(changes[1].first);
    EXPECT_NEAR(changes[1].second, 1.9, 1e-9);
}

// Interrupt mode, active high: the event above TOS stays until a read; the next one is the
// temperature going below THYST, also cleared by a read.
TEST_F(Lm75Test, OsInterruptModeClearedByARead) {
    make({{0, 20.0}, {1.0, 40.0}, {2.0, 20.0}});
    ASSERT_TRUE(write(0x48, {3, 30, 0}));
    ASSERT_TRUE(write(0x48, {2, 25, 0}));
    ASSERT_TRUE(write(0x48, {1, 0x02 | 0x04}));
    EXPECT_FALSE(os.level()) << "inactive: low when active high";
    until(0.6);
    EXPECT_TRUE(os.level());
    until(1.2);
    EXPECT_TRUE(os.level()) << "held until a read";
    read(0x48, 1);
    EXPECT_FALSE(os.level());
    until(1.5);
    EXPECT_FALSE(os.level()) << "still above TOS: no new event";
    until(1.8);
    EXPECT_TRUE(os.level()) << "below THYST";
    readRegister(0);
    EXPECT_FALSE(os.level());
}

// Shutdown keeps the last conversion; waking starts the conversions again.
TEST_F(Lm75Test, ShutdownKeepsTheLastConversion) {
    make({{0, 20.0}, {1.0, 30.0}});
    until(0.2);
    ASSERT_TRUE(write(0x48, {1, 0x01}));
    until(0.8);
    EXPECT_EQ(sensor->converted(), 22.0);
    ASSERT_TRUE(write(0x48, {1, 0x00}));
    double woke = clock.now();
    EXPECT_EQ(sensor->converted(), 28.0) << "a conversion on waking";
    clock.advance(woke + 0.1 + 1e-4);
    EXPECT_EQ(sensor->converted(), 29.0) << "and every 100 ms from then";
}

// Without OS wired the conversions are worked out at the read: nothing keeps the board's time
// busy (a sleeping chip with nothing else to wake it must be seen to sleep for ever).
TEST_F(Lm75Test, WithoutOsNothingIsScheduled) {
    Lm75Sensor quiet(sda, scl, "quiet", 0x49, clock, {{0, 20.0}, {1.0, 30.0}}, nullptr);
    EXPECT_FALSE(clock.pending());
    clock.advance(0.55);
    EXPECT_EQ(quiet.converted(), 25.0);
}

TEST_F(Lm75Test, Faults) {
    make({{0, 20.0}});
    sensor->target().setFault(I2cTarget::Fault::kNack, clock.now());
    EXPECT_TRUE(read(0x48, 2).empty());
    sensor->target().setFault(I2cTarget::Fault::kHoldSda, clock.now());
    EXPECT_FALSE(sda.level());
}

} // namespace
} // namespace lpc810board
