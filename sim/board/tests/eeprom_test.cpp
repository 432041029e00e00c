#include "i2c_eeprom_24c02.h"
#include "i2c_master.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace lpc810board {
namespace {

using Bytes = std::vector<uint8_t>;

// An EEPROM at 0x50 on a bus of its own, its contents in `file` if one is given.
struct EepromBoard : I2cMaster {
    std::vector<std::string> problems;
    std::unique_ptr<I2cEeprom24c02> eeprom;

    explicit EepromBoard(const std::string &file = "")
        : eeprom(std::make_unique<I2cEeprom24c02>(
              sda, scl, "eeprom", 0x50, clock, file,
              [this](const std::string &p) { problems.push_back(p); })) {}
    // A random read: a dummy write of the word address, a repeated start and the read.
    Bytes readAt(uint8_t address, size_t n) {
        write(0x50, {address}, false);
        return read(0x50, n);
    }
    void waitWriteCycle() { wait(I2cEeprom24c02::kWriteCycleSeconds); }
};

struct EepromTest : ::testing::Test, EepromBoard {};

TEST_F(EepromTest, PageWriteThenRandomAndSequentialRead) {
    EXPECT_EQ(readAt(0x10, 2), (Bytes{0xFF, 0xFF})) << "erased";
    ASSERT_TRUE(write(0x50, {0x10, 'a', 'b', 'c'}));
    waitWriteCycle();
    EXPECT_EQ(readAt(0x10, 4), (Bytes{'a', 'b', 'c', 0xFF}));
    // The counter goes on from the last byte read: a current address read.
    EXPECT_EQ(read(0x50, 1), (Bytes{0xFF}));
    EXPECT_EQ(readAt(0x11, 1), (Bytes{'b'}));
}

TEST_F(EepromTest, SequentialReadRollsOverAtTheEnd) {
    ASSERT_TRUE(write(0x50, {0xFE, 1, 2}));
    waitWriteCycle();
    ASSERT_TRUE(write(0x50, {0x00, 3}));
    waitWriteCycle();
    EXPECT_EQ(readAt(0xFE, 3), (Bytes{1, 2, 3}));
}

// Ten bytes from 0x06: two fill the page's end, the rest wrap to its start, the last two
// overwriting the first two; the pages around are untouched.
TEST_F(EepromTest, PageWriteWrapsWithinThePage) {
    ASSERT_TRUE(write(0x50, {0x06, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    waitWriteCycle();
    EXPECT_EQ(readAt(0x00, 16),
              (Bytes{2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// After the stop it answers no address for 5 ms; a master polling for the acknowledge gets it
// once the write cycle is over, and not before.
TEST_F(EepromTest, AcknowledgePollingDuringTheWriteCycle) {
    ASSERT_TRUE(write(0x50, {0x20, 0x5A}));
    double stopped = clock.now();
    EXPECT_TRUE(eeprom->writing());
    int polls = 0;
    while (!write(0x50, {}))
        ++polls;
    double acked = clock.now();
    EXPECT_GT(polls, 10);
    EXPECT_GE(acked - stopped, I2cEeprom24c02::kWriteCycleSeconds);
    EXPECT_LT(acked - stopped, I2cEeprom24c02::kWriteCycleSeconds + 1e-4);
    EXPECT_EQ(readAt(0x20, 1), (Bytes{0x5A}));
}

TEST_F(EepromTest, RepeatedStartAbandonsTheWrite) {
    ASSERT_TRUE(write(0x50, {0x30, 0x11}, false));
    EXPECT_EQ(read(0x50, 1), (Bytes{0xFF}));
    EXPECT_FALSE(eeprom->writing());
    EXPECT_EQ(eeprom->contents()[0x30], 0xFF);
}

TEST_F(EepromTest, OtherAddressesAreNotAnswered) {
    EXPECT_FALSE(write(0x51, {0x00}));
    EXPECT_TRUE(read(0x57, 1).empty());
}

TEST_F(EepromTest, Faults) {
    eeprom->target().setFault(I2cTarget::Fault::kNack, clock.now());
    EXPECT_FALSE(write(0x50, {0x00}));
    eeprom->target().setFault(I2cTarget::Fault::kHoldSda, clock.now());
    EXPECT_FALSE(sda.level());
    start();
    stop();
    EXPECT_FALSE(sda.level()) << "the master cannot let SDA go";
    eeprom->target().setFault(I2cTarget::Fault::kNone, clock.now());
    EXPECT_TRUE(sda.level());
    EXPECT_TRUE(write(0x50, {0x00}));
}

// The contents survive into a second run through the file, written as each write cycle ends.
TEST_F(EepromTest, ContentsKeptInTheFileAcrossRuns) {
    std::string file = std::string(BOARD_TEST_DIR) + "/eeprom-runs.bin";
    std::remove(file.c_str());
    {
        EepromBoard first(file);
        ASSERT_TRUE(first.write(0x50, {0x40, 7, 8}));
        first.waitWriteCycle();
    } // the run is cut short here: nothing but the file is left
    EepromBoard second(file);
    EXPECT_EQ(second.readAt(0x3F, 4), (Bytes{0xFF, 7, 8, 0xFF}));
    EXPECT_TRUE(second.problems.empty());
}

// A file that is not a 24C02's contents, or cannot be read or written, is an error before the
// part goes on the bus, and the file is left as it was.
TEST_F(EepromTest, FileOfTheWrongSizeOrUnwritable) {
    std::string file = std::string(BOARD_TEST_DIR) + "/eeprom-short.bin";
    std::ofstream(file) << "abc";
    EXPECT_THROW(EepromBoard{file}, std::runtime_error);
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "abc");
    EXPECT_THROW(EepromBoard{BOARD_TEST_DIR}, std::runtime_error) << "a folder";
    EXPECT_THROW(EepromBoard{std::string(BOARD_TEST_DIR) + "/no-such-dir/eeprom.bin"},
                 std::runtime_error);
}

} // namespace
} // namespace lpc810board
