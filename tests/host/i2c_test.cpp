// The I2C master against the recorded bus: STAT moves through the states the block shows after
// each start, byte and stop, and the driver's requests and its outcome are checked.
#include "bus.h"
#include "i2c.h"
#include "system_LPC8xx.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hostbus;
using namespace reg;

namespace {

// STAT as the master shows it: MSTPENDING with MSTSTATE, or a flag with the master idle.
constexpr uint32_t IDLE = 0x01;
// Bit 0 is MSTPENDING and the state sits above it, so 0x03 is state 1, 0x05 state 2, 0x07 state 3
// and 0x09 state 4, each with the master waiting for a request.
constexpr uint32_t RECEIVE_READY = 0x03;
constexpr uint32_t TRANSMIT_READY = 0x05;
constexpr uint32_t NACK_ADDRESS = 0x07;
constexpr uint32_t NACK_DATA = 0x09;
// With bit 0 clear the master is still working, so the driver has to read STAT again; the tests
// put this value in a sequence to prove that it polls.
constexpr uint32_t BUSY = 0x00;
// The flag 0x10 together with the idle state 0x01. The driver clears it by writing 0x10 alone, as
// the error cases below expect; the same holds for 0x41 and 0x40.
constexpr uint32_t ARBLOSS = 0x11;
constexpr uint32_t STSTPERR = 0x41;
// The two time-out flags lie far above the state bits and can come with MSTPENDING set or clear,
// so a wait that looked at bit 0 only would never end on a stuck bus.
constexpr uint32_t EVENT_TIMEOUT = 1u << 24;
constexpr uint32_t SCL_TIMEOUT = 1u << 25;

// MSTCTL requests.
constexpr uint32_t CONTINUE = 1, START = 2, STOP = 4;

// GoogleTest builds a new fixture for each test, so each starts with an empty trace and registers
// that read 0. SystemCoreClock is not on the bus and keeps what an earlier test left, so a test
// whose result depends on it sets it first. The transfer tests do not call i2cInit, which is why
// their traces begin with the address byte.
class I2cTest : public ::testing::Test {
  protected:
    Bus &bus = freshBus();
};

// The order is part of the check: the clocks go on before the block's other registers are touched,
// reset bit 6 goes low and then high, and the enable in CFG comes last, once the pads, the routing
// and the timing are in place.
TEST_F(I2cTest, InitClocksPulsesResetMakesThePadsOpenDrainRoutesThemThenEnables) {
    lpc810::SystemCoreClock = 12000000;
    // Bits 5 and 18 are clear here and must both come on, while the bits already set stay: 0xDF
    // becomes 0x400FF.
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0x00000FFF);
    // The pads start with other bits set, so that setting the open-drain bit 0x400 must give
    // 0x490; a plain store of 0x400 would lose the rest of the pad's set-up.
    bus.poke(IOCON_PIO0_0, 0x00000090);
    bus.poke(IOCON_PIO0_3, 0x00000090);
    bus.poke(SWM_PINASSIGN7, 0x00112233); // SCT outputs already routed stay where they are
    // The first pin goes into the top byte of PINASSIGN7 and the second into the low byte of
    // PINASSIGN8. Pin 0 leaves 0x00112233 as it was, and pin 3 turns 0xFFFFFFFF into 0xFFFFFF03.
    bus.poke(SWM_PINASSIGN8, 0xFFFFFFFF);
    // 12 MHz over 400 kHz is 30 clocks, made as 15 counts of 2: DIV holds 2 - 1 = 1, and MSTTIME
    // 0x56 holds a low time of 6 + 2 = 8 and a high time of 5 + 2 = 7.
    lpc810::i2cInit(0, 3, 400000);
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000400FF},
                                     {R, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {W, SYSCON_PRESETCTRL, 0x00000FBF},
                                     {R, SYSCON_PRESETCTRL, 0x00000FBF},
                                     {W, SYSCON_PRESETCTRL, 0x00000FFF},
                                     {R, IOCON_PIO0_0, 0x00000090},
                                     {W, IOCON_PIO0_0, 0x00000490},
                                     {R, IOCON_PIO0_3, 0x00000090},
                                     {W, IOCON_PIO0_3, 0x00000490},
                                     {R, SWM_PINASSIGN7, 0x00112233},
                                     {W, SWM_PINASSIGN7, 0x00112233},
                                     {R, SWM_PINASSIGN8, 0xFFFFFFFF},
                                     {W, SWM_PINASSIGN8, 0xFFFFFF03},
                                     {W, I2C_DIV, 1},
                                     {W, I2C_MSTTIME, 0x56},
                                     {W, I2C_CFG, 0x9},
                                 });
}

TEST_F(I2cTest, InitFindsTheRegisterOfEachPad) {
    // Pin numbers are matched with register names here, so the test does not assume that the
    // registers' addresses follow the order of the pins.
    const uint32_t iocon[] = {IOCON_PIO0_0, IOCON_PIO0_1, IOCON_PIO0_2,
                              IOCON_PIO0_3, IOCON_PIO0_4, IOCON_PIO0_5};
    for (uint32_t pin = 0; pin < 6; ++pin) {
        // After the reset the registers read 0, so the values below are exactly what this pass
        // wrote, with nothing left from the pin before.
        bus.reset();
        // The same number goes in for both pins, so one pass checks both routing fields: pin 5
        // must give 0x05000000 in PINASSIGN7 and 5 in PINASSIGN8.
        lpc810::i2cInit(pin, pin, 100000);
        EXPECT_EQ(bus.peek(iocon[pin]), 0x400u) << "PIO0_" << pin;
        EXPECT_EQ(bus.peek(SWM_PINASSIGN7), pin << 24) << "PIO0_" << pin;
        EXPECT_EQ(bus.peek(SWM_PINASSIGN8), pin) << "PIO0_" << pin;
    }
}

struct RateCase {
    uint32_t clock, rate;
    // Register values, not the counts they stand for: the divider is div + 1, and each digit of
    // msttime is two less than its clocks, so 6 and 0x77 mean 7 * (9 + 9) = 126 clocks for one SCL
    // period.
    uint32_t div, msttime;
};

// GoogleTest prints a failing parameter with this operator; without it the message would show the
// struct's raw bytes.
std::ostream &operator<<(std::ostream &os, const RateCase &c) {
    return os << c.clock << " Hz, " << c.rate << " Hz SCL -> DIV " << c.div << ", MSTTIME 0x"
              << std::hex << c.msttime;
}

class I2cRateTest : public I2cTest, public ::testing::WithParamInterface<RateCase> {};

// The rows fit one rule: round the clocks wanted up, take the smallest divider that leaves at most
// 18 counts, then round the counts up. For 100 kHz, 120 clocks need a divider of 7 and 18 counts,
// 126 in all, although 15 counts of 8 would hit the rate exactly. A change that looks for the
// nearest rate instead would break this row.
INSTANTIATE_TEST_SUITE_P(
    Divisors, I2cRateTest,
    ::testing::Values(RateCase{12000000, 100000, 6, 0x77},  // 18 clocks of 7: 95.2 kHz
                      RateCase{12000000, 400000, 1, 0x56},  // 15 of 2, low 8 high 7
                      RateCase{30000000, 400000, 4, 0x56},  // 15 of 5
                      RateCase{24000000, 1000000, 1, 0x44}, // 12 of 2
                      RateCase{12000000, 250000, 2, 0x66},  // 16 of 3
                      RateCase{12000000, 130000, 5, 0x66},  // 93 wanted: 16 of 6, 125 kHz
                      RateCase{12000000, 3000000, 0, 0x00}, // the fastest: 4 of 1
                      RateCase{12000000, 666667, 0, 0x77},  // 18 wanted: 18 of 1, not 9 of 2
                      RateCase{12000000, 11, 60606, 0x77},  // near the slowest
                      // Faster than the block can go: the fastest it can.
                      RateCase{12000000, 12000000, 0, 0x00}));

TEST_P(I2cRateTest, DivisorsFromTheCoreClock) {
    const RateCase &c = GetParam();
    // Must be set before i2cInit, which works the divisors out from it.
    lpc810::SystemCoreClock = c.clock;
    lpc810::i2cInit(0, 1, c.rate);
    EXPECT_EQ(bus.peek(I2C_DIV), c.div);
    EXPECT_EQ(bus.peek(I2C_MSTTIME), c.msttime);
}

// Across the valid range SCL never runs faster than asked, the low time is never shorter than
// the high time and the fields stay in range.
TEST_F(I2cTest, RateNeverAboveTheOneAskedFor) {
    for (uint32_t clock : {12000000u, 24000000u, 30000000u}) {
        // The slowest period is 65536 * 18 = 1179648 clocks, so at 12 MHz the first rate is 10 + 1
        // = 11 Hz; the shortest is 2 + 2 clocks, hence clock / 4 as the end. Steps are about one
        // percent, and the + 1 keeps the loop moving while rate / 97 is still 0.
        for (uint32_t rate = clock / 1179648 + 1; rate <= clock / 4; rate += rate / 97 + 1) {
            bus.reset();
            lpc810::SystemCoreClock = clock;
            lpc810::i2cInit(0, 1, rate);
            const uint32_t div = bus.peek(I2C_DIV), time = bus.peek(I2C_MSTTIME);
            // ASSERT rather than EXPECT: the first bad rate ends the test instead of flooding the
            // output. The range check also keeps div + 1 below from wrapping.
            ASSERT_LE(div, 0xFFFFu) << clock << " Hz, " << rate << " Hz";
            // Two three-bit fields, low time in bits 2:0 and high time in bits 6:4; no other bit
            // may be set.
            ASSERT_EQ(time & ~0x77u, 0u) << clock << " Hz, " << rate << " Hz";
            // Held in 64 bits so that the product below is computed in 64 bits too.
            const uint64_t low = (time & 7) + 2, high = (time >> 4) + 2;
            // An odd number of counts gives its extra one to the low time, as 15 becomes 8 and 7.
            ASSERT_GE(low, high) << clock << " Hz, " << rate << " Hz";
            // The period in clocks times the rate must reach the clock, which compares the two
            // without a division's rounding: for 100 kHz at 12 MHz, 126 * 100000 = 12600000 is
            // enough.
            ASSERT_GE((div + 1) * (low + high) * rate, clock) << clock << " Hz, " << rate << " Hz";
        }
    }
}

TEST_F(I2cTest, WriteSendsAddressAndBytesWaitingForEachThenStops) {
    // One value goes to each read of STAT, eight in all: two after the start, three after the
    // first byte, one after the second and two after the stop. A missing or an extra poll shifts
    // the rest and shows in the trace.
    bus.sequence(I2C_STAT,
                 {BUSY, TRANSMIT_READY, BUSY, BUSY, TRANSMIT_READY, TRANSMIT_READY, BUSY, IDLE});
    const uint8_t data[] = {0x00, 0xAB};
    // The address goes out shifted left with the write bit 0, so 0x50 is sent as 0xA0. It must be
    // in MSTDAT before the start is requested, as each data byte must be before its continue.
    EXPECT_EQ(lpc810::i2cWrite(0x50, data, 2), I2C_OK);
    expectTrace(bus.mainTrace(), {
                                     {W, I2C_MSTDAT, 0xA0},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, BUSY},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTDAT, 0x00},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, BUSY},
                                     {R, I2C_STAT, BUSY},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTDAT, 0xAB},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTCTL, STOP},
                                     {R, I2C_STAT, BUSY},
                                     {R, I2C_STAT, IDLE},
                                 });
}

// Continue acknowledges the byte just read and asks for the next, so three bytes take two
// continues; the stop comes in place of the third. One continue more would make the device send a
// fourth byte.
TEST_F(I2cTest, ReadAcknowledgesEveryByteButTheLastWhichTheStopLeaves) {
    bus.sequence(I2C_STAT, {RECEIVE_READY, RECEIVE_READY, RECEIVE_READY, IDLE});
    // Reads of MSTDAT come from this list whatever is written, so the address byte 0x91 stored
    // there first does not come back as data.
    bus.sequence(I2C_MSTDAT, {0x119, 0x80, 0x7F}); // bits above 7 are not data
    // The last element lies past the requested length, and its 0xEE must survive: the driver may
    // not store beyond three bytes.
    uint8_t data[4] = {0, 0, 0, 0xEE};
    EXPECT_EQ(lpc810::i2cRead(0x48, data, 3), I2C_OK);
    expectTrace(bus.mainTrace(), {
                                     {W, I2C_MSTDAT, 0x91},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x119},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x80},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x7F},
                                     {W, I2C_MSTCTL, STOP},
                                     {R, I2C_STAT, IDLE},
                                 });
    EXPECT_EQ(data[0], 0x19);
    EXPECT_EQ(data[1], 0x80);
    EXPECT_EQ(data[2], 0x7F);
    EXPECT_EQ(data[3], 0xEE);
}

TEST_F(I2cTest, WriteReadTurnsAroundWithARepeatedStart) {
    // The second value completes the written byte. Only then may the driver load 0x91, the read
    // address, and request another start; no stop comes between, so the bus is not released.
    bus.sequence(I2C_STAT, {TRANSMIT_READY, TRANSMIT_READY, RECEIVE_READY, RECEIVE_READY, IDLE});
    bus.sequence(I2C_MSTDAT, {0x19, 0x80});
    const uint8_t pointer = 0x00;
    uint8_t data[2] = {};
    EXPECT_EQ(lpc810::i2cWriteRead(0x48, &pointer, 1, data, 2), I2C_OK);
    expectTrace(bus.mainTrace(), {
                                     {W, I2C_MSTDAT, 0x90},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTDAT, 0x00},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTDAT, 0x91},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x19},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x80},
                                     {W, I2C_MSTCTL, STOP},
                                     {R, I2C_STAT, IDLE},
                                 });
    EXPECT_EQ(data[0], 0x19);
    EXPECT_EQ(data[1], 0x80);
}

TEST_F(I2cTest, ZeroLengthsLeaveTheOtherPhaseOrAProbe) {
    const uint8_t byte = 0x42;
    uint8_t data[1] = {};
    bus.sequence(I2C_STAT, {TRANSMIT_READY, TRANSMIT_READY, IDLE});
    // With nothing to read, the transfer must end after the write phase, with no second start.
    EXPECT_EQ(lpc810::i2cWriteRead(0x50, &byte, 1, data, 0), I2C_OK);
    expectTrace(bus.mainTrace(), {
                                     {W, I2C_MSTDAT, 0xA0},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTDAT, 0x42},
                                     {W, I2C_MSTCTL, CONTINUE},
                                     {R, I2C_STAT, TRANSMIT_READY},
                                     {W, I2C_MSTCTL, STOP},
                                     {R, I2C_STAT, IDLE},
                                 });

    bus.reset();
    bus.sequence(I2C_STAT, {RECEIVE_READY, IDLE});
    bus.sequence(I2C_MSTDAT, {0x33});
    // With nothing to write, the first address sent is already the read one, 0xA1, and the single
    // byte is followed by the stop without any continue.
    EXPECT_EQ(lpc810::i2cWriteRead(0x50, &byte, 0, data, 1), I2C_OK);
    expectTrace(bus.mainTrace(), {
                                     {W, I2C_MSTDAT, 0xA1},
                                     {W, I2C_MSTCTL, START},
                                     {R, I2C_STAT, RECEIVE_READY},
                                     {R, I2C_MSTDAT, 0x33},
                                     {W, I2C_MSTCTL, STOP},
                                     {R, I2C_STAT, IDLE},
                                 });
    EXPECT_EQ(data[0], 0x33);

    // Nothing either way: the address alone, the ack poll of an EEPROM's write cycle.
    for (auto probe : {+[] { return lpc810::i2cWrite(0x7F, nullptr, 0); },
                       +[] { return lpc810::i2cRead(0xFF, nullptr, 0); }}) {
        bus.reset();
        bus.sequence(I2C_STAT, {TRANSMIT_READY, IDLE});
        // Both calls must send 0xFE. The zero-length read uses the write address, since a read
        // address would have the block take in a byte that nobody asked for, and 0xFF loses its
        // top bit: shifted left it is 0x1FE, of which eight bits remain.
        EXPECT_EQ(probe(), I2C_OK);
        expectTrace(bus.mainTrace(), {
                                         {W, I2C_MSTDAT, 0xFE},
                                         {W, I2C_MSTCTL, START},
                                         {R, I2C_STAT, TRANSMIT_READY},
                                         {W, I2C_MSTCTL, STOP},
                                         {R, I2C_STAT, IDLE},
                                     });
    }
}

// What a transfer does when the block reports trouble at some step: the status it returns and
// every access up to the end.
struct ErrorCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char *name;
    std::function<I2cStatus()> transfer;
    // The last value repeats for further reads, so it has to be one that ends the driver's wait; a
    // driver that polls past it adds reads the trace does not list.
    std::vector<uint32_t> stat;
    I2cStatus status;
    Trace trace;
};

std::ostream &operator<<(std::ostream &os, const ErrorCase &c) {
    return os << c.name;
}

const uint8_t TWO_BYTES[] = {0x00, 0xAB};

I2cStatus writeTwo() {
    return lpc810::i2cWrite(0x50, TWO_BYTES, 2);
}

I2cStatus writeOneReadOne() {
    // Somewhere for the read byte to go; the cases look only at the status and the accesses.
    static uint8_t in;
    return lpc810::i2cWriteRead(0x48, TWO_BYTES, 1, &in, 1);
}

const Access START_W = {W, I2C_MSTCTL, START};
const Access ADDRESS_W = {W, I2C_MSTDAT, 0xA0};
const Access FIRST_BYTE = {W, I2C_MSTDAT, 0x00};
const Access CONTINUE_W = {W, I2C_MSTCTL, CONTINUE};
const Access STOP_W = {W, I2C_MSTCTL, STOP};
// A time-out is answered with this pair: CFG to 0 and back to the value i2cInit gives it, so the
// block is ready for the next transfer.
const Access MASTER_OFF = {W, I2C_CFG, 0};
const Access MASTER_ON = {W, I2C_CFG, 0x9};

Access stat(uint32_t value) {
    return {R, I2C_STAT, value};
}

class I2cErrorTest : public I2cTest, public ::testing::WithParamInterface<ErrorCase> {};

// Three endings recur. After a NACK the driver still owns the bus, so it sends a stop and waits
// for idle. After a lost arbitration or a start-stop error it sends none and only clears the flag.
// After a time-out it switches the master off and on. Time-out flags win over MSTPENDING, as
// TimeoutWithMasterPending shows, and the first failure's status is the one returned. In
// SclHeldLowMidByte, 0x4 is the transmit state without bit 0, so it does not count as ready.
INSTANTIATE_TEST_SUITE_P(
    Paths, I2cErrorTest,
    ::testing::Values(
        ErrorCase{"NackOnAddress",
                  writeTwo,
                  {NACK_ADDRESS, IDLE},
                  I2C_NACK_ADDRESS,
                  {ADDRESS_W, START_W, stat(NACK_ADDRESS), STOP_W, stat(IDLE)}},
        ErrorCase{"NackOnFirstByte",
                  writeTwo,
                  {TRANSMIT_READY, NACK_DATA, IDLE},
                  I2C_NACK_DATA,
                  {ADDRESS_W, START_W, stat(TRANSMIT_READY), FIRST_BYTE, CONTINUE_W,
                   stat(NACK_DATA), STOP_W, stat(IDLE)}},
        ErrorCase{"NackOnTheReadAddressAfterTheRepeatedStart",
                  writeOneReadOne,
                  {TRANSMIT_READY, TRANSMIT_READY, NACK_ADDRESS, IDLE},
                  I2C_NACK_ADDRESS,
                  {{W, I2C_MSTDAT, 0x90},
                   START_W,
                   stat(TRANSMIT_READY),
                   FIRST_BYTE,
                   CONTINUE_W,
                   stat(TRANSMIT_READY),
                   {W, I2C_MSTDAT, 0x91},
                   START_W,
                   stat(NACK_ADDRESS),
                   STOP_W,
                   stat(IDLE)}},
        // The master has gone idle: no stop, the flag cleared.
        ErrorCase{"ArbitrationLostOnAddress",
                  writeTwo,
                  {BUSY, ARBLOSS},
                  I2C_ARBITRATION_LOST,
                  {ADDRESS_W, START_W, stat(BUSY), stat(ARBLOSS), {W, I2C_STAT, 0x10}}},
        ErrorCase{"ArbitrationLostOnData",
                  writeTwo,
                  {TRANSMIT_READY, ARBLOSS},
                  I2C_ARBITRATION_LOST,
                  {ADDRESS_W,
                   START_W,
                   stat(TRANSMIT_READY),
                   FIRST_BYTE,
                   CONTINUE_W,
                   stat(ARBLOSS),
                   {W, I2C_STAT, 0x10}}},
        ErrorCase{"StartStopError",
                  writeTwo,
                  {TRANSMIT_READY, STSTPERR},
                  I2C_START_STOP_ERROR,
                  {ADDRESS_W,
                   START_W,
                   stat(TRANSMIT_READY),
                   FIRST_BYTE,
                   CONTINUE_W,
                   stat(STSTPERR),
                   {W, I2C_STAT, 0x40}}},
        ErrorCase{"StartStopErrorAtTheStop",
                  [] { return lpc810::i2cWrite(0x50, nullptr, 0); },
                  {TRANSMIT_READY, STSTPERR},
                  I2C_START_STOP_ERROR,
                  {ADDRESS_W,
                   START_W,
                   stat(TRANSMIT_READY),
                   STOP_W,
                   stat(STSTPERR),
                   {W, I2C_STAT, 0x40}}},
        // A bus held low: MSTPENDING never comes, the time-out does. The master and the
        // time-out go through their reset.
        ErrorCase{"EventTimeoutBeforeTheStart",
                  writeTwo,
                  {BUSY, BUSY, EVENT_TIMEOUT},
                  I2C_TIMEOUT,
                  {ADDRESS_W, START_W, stat(BUSY), stat(BUSY), stat(EVENT_TIMEOUT), MASTER_OFF,
                   MASTER_ON}},
        ErrorCase{"SclHeldLowMidByte",
                  writeTwo,
                  {TRANSMIT_READY, 0x4, SCL_TIMEOUT | 0x4},
                  I2C_TIMEOUT,
                  {ADDRESS_W, START_W, stat(TRANSMIT_READY), FIRST_BYTE, CONTINUE_W, stat(0x4),
                   stat(SCL_TIMEOUT | 0x4), MASTER_OFF, MASTER_ON}},
        ErrorCase{"TimeoutWithMasterPending",
                  writeTwo,
                  {EVENT_TIMEOUT | SCL_TIMEOUT | TRANSMIT_READY},
                  I2C_TIMEOUT,
                  {ADDRESS_W, START_W, stat(EVENT_TIMEOUT | SCL_TIMEOUT | TRANSMIT_READY),
                   MASTER_OFF, MASTER_ON}},
        ErrorCase{"TimeoutInTheStopAfterAGoodWrite",
                  [] { return lpc810::i2cWrite(0x50, nullptr, 0); },
                  {TRANSMIT_READY, EVENT_TIMEOUT},
                  I2C_TIMEOUT,
                  {ADDRESS_W, START_W, stat(TRANSMIT_READY), STOP_W, stat(EVENT_TIMEOUT),
                   MASTER_OFF, MASTER_ON}},
        // The NACK is what the caller needs to know; the stop's own trouble is cleared.
        ErrorCase{"NackThenTimeoutInTheStop",
                  writeTwo,
                  {NACK_ADDRESS, EVENT_TIMEOUT},
                  I2C_NACK_ADDRESS,
                  {ADDRESS_W, START_W, stat(NACK_ADDRESS), STOP_W, stat(EVENT_TIMEOUT), MASTER_OFF,
                   MASTER_ON}},
        // The master idle where it should be transmitting, with no flag to say why.
        ErrorCase{"MasterLeftTheTransfer",
                  writeTwo,
                  {IDLE},
                  I2C_START_STOP_ERROR,
                  {ADDRESS_W, START_W, stat(IDLE)}}),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

TEST_P(I2cErrorTest, ReportsAndLeavesTheMasterIdle) {
    const ErrorCase &c = GetParam();
    bus.sequence(I2C_STAT, c.stat);
    // The transfer has to run before the trace is read, and the comparison below covers the whole
    // trace: a correct status with an extra or a missing recovery step still fails.
    EXPECT_EQ(c.transfer(), c.status);
    expectTrace(bus.mainTrace(), c.trace);
}

} // namespace
