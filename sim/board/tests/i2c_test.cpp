#include "i2c_decoder.h"
#include "i2c_eeprom_24c02.h"
#include "i2c_master.h"

#include <gtest/gtest.h>

namespace lpc810board {
namespace {

// The decoder logs what went over the wires, a part answering or not, one line per
// transaction at the time of its start; a repeated start begins a new one.
TEST(I2cDecoderTest, LogsEachTransaction) {
    I2cMaster bus;
    I2cEeprom24c02 eeprom(bus.sda, bus.scl, "eeprom", 0x50, bus.clock, "",
                          [](const std::string &) {});
    std::vector<std::pair<double, std::string>> lines;
    I2cDecoder decoder(bus.sda, bus.scl,
                       [&](double s, const std::string &text) { lines.emplace_back(s, text); });
    bus.wait(1e-3);
    bus.write(0x50, {0x00, 0x41, 0x42});
    double second = bus.clock.now();
    bus.write(0x51, {0x00});
    bus.wait(10e-3);
    bus.write(0x50, {0x00}, false);
    bus.read(0x50, 2);
    bus.start();
    bus.writeByte(0xA0);
    decoder.finish();
    std::vector<std::string> texts;
    for (auto &[s, text] : lines)
        texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<std::string>{"i2c 0x50 W 00+ 41+ 42+", "i2c 0x51 W nack",
                                               "i2c 0x50 W 00+", "i2c 0x50 R 41+ 42-",
                                               "i2c 0x50 W (no stop)"}));
    ASSERT_EQ(lines.size(), 5u);
    // The start: SDA falls a quarter bit after the idle bus's SCL rose again.
    EXPECT_NEAR(lines[0].first, 1e-3 + 3 * I2cMaster::kQuarter, 1e-12);
    EXPECT_GT(lines[1].first, second);
    EXPECT_TRUE(bus.notes.empty());
}

// The target changes SDA only while SCL is low, so a receiver that hears SCL's fall after the
// target's SDA change sees no start or stop in the middle of a read.
TEST(I2cDecoderTest, ATargetsDataChangeIsNoStartOrStop) {
    I2cMaster bus;
    std::vector<std::string> texts;
    I2cEeprom24c02 eeprom(bus.sda, bus.scl, "eeprom", 0x50, bus.clock, "",
                          [](const std::string &) {});
    ASSERT_TRUE(bus.write(0x50, {0x00, 0x00, 0xFF, 0x00, 0x55}));
    bus.wait(10e-3);
    // The decoder listens after the part, so it hears each SCL fall after the part's SDA change.
    I2cDecoder decoder(bus.sda, bus.scl,
                       [&](double, const std::string &text) { texts.push_back(text); });
    bus.write(0x50, {0x00}, false);
    EXPECT_EQ(bus.read(0x50, 4), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x55}));
    EXPECT_EQ(texts, (std::vector<std::string>{"i2c 0x50 W 00+", "i2c 0x50 R 00+ ff+ 00+ 55-"}));
}

} // namespace
} // namespace lpc810board
