// GPIO port 0 against the recorded bus.
#include "bus.h"
#include "gpio.h"

#include <gtest/gtest.h>

using namespace hostbus;
using namespace reg;

namespace {

class GpioTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so this initialiser empties the bus every
    // time. It refers to the same Bus that the driver's accesses reach.
    Bus &bus = freshBus();
};

TEST_F(GpioTest, InitClocksThePortAndPulsesItsReset) {
    // Clock bit 0x40 is already set in 0xDF, so that write changes nothing. Reset bit 0x400 must
    // go low and then high, with the other 31 bits kept: 0xFFFFFBFF, then 0xFFFFFFFF.
    bus.poke(SYSCON_SYSAHBCLKCTRL, 0x000000DF);
    bus.poke(SYSCON_PRESETCTRL, 0xFFFFFFFF);
    lpc810::gpioInit();
    expectTrace(bus.mainTrace(), {
                                     {R, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {W, SYSCON_SYSAHBCLKCTRL, 0x000000DF},
                                     {R, SYSCON_PRESETCTRL, 0xFFFFFFFF},
                                     {W, SYSCON_PRESETCTRL, 0xFFFFFBFF},
                                     {R, SYSCON_PRESETCTRL, 0xFFFFFBFF},
                                     {W, SYSCON_PRESETCTRL, 0xFFFFFFFF},
                                 });

    // From an empty bus both registers start at 0, which proves that the init itself sets 0x40 and
    // 0x400, and no other bit in either.
    bus.reset();
    lpc810::gpioInit();
    EXPECT_EQ(bus.peek(SYSCON_SYSAHBCLKCTRL), 0x40u);
    EXPECT_EQ(bus.peek(SYSCON_PRESETCTRL), 0x400u);
}

struct ReadCase {
    uint32_t port, pin, levels;
    uint32_t result;
    // False means that the call must return 0 without touching the bus at all.
    bool readsPin0;
};

TEST_F(GpioTest, GetPinValue) {
    // Pin 5 with 0xFFFFFFDF has its only low bit at 5, so reading a neighbour would give 1. Pins
    // 0x100 and 0x1FF would pass for pin 0 and the whole port if the number were cut to 8 bits.
    const ReadCase cases[] = {
        {0, 0, 0x00000001, 1, true},
        {0, 0, 0xFFFFFFFE, 0, true},
        {0, 2, 0x00000004, 1, true},
        {0, 5, 0xFFFFFFDF, 0, true},
        {0, 31, 0x80000000, 1, true},
        {0, 31, 0x7FFFFFFF, 0, true},
        {0, 0xFF, 0xA5A5A5A5, 0xA5A5A5A5, true}, // the whole port
        {0, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF, true},
        {0, 32, 0xFFFFFFFF, 0, false},
        {0, 0xFE, 0xFFFFFFFF, 0, false},
        {0, 0x100, 0xFFFFFFFF, 0, false},
        {0, 0x1FF, 0xFFFFFFFF, 0, false},
        {0, 0xFFFFFFFF, 0xFFFFFFFF, 0, false},
        {1, 2, 0x00000004, 1, true}, // the port number is ignored
        {0xFFFFFFFF, 31, 0x80000000, 1, true},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << ", pin " << c.pin << ", PIN0 0x"
                                          << std::hex << c.levels);
        bus.reset();
        // poke is not recorded, so the trace holds only what the driver does.
        bus.poke(GPIO_PIN0, c.levels);
        EXPECT_EQ(lpc810::gpioGetPinValue(c.port, c.pin), c.result);
        Trace expected;
        if (c.readsPin0)
            expected.push_back({R, GPIO_PIN0, c.levels});
        expectTrace(bus.mainTrace(), expected);
    }
}

struct WriteCase {
    uint32_t port, pin, value;
    // The one write expected: which register it goes to, and the value written there.
    uint32_t reg, mask;
};

TEST_F(GpioTest, SetValueWritesOneBitToSetOrClear) {
    // Any nonzero value means high, so 2 and 0xFFFFFFFF go to SET0 like 1. A pin from 32 on still
    // makes its write, with a mask of 0.
    const WriteCase cases[] = {
        {0, 0, 1, GPIO_SET0, 0x00000001},
        {0, 2, 2, GPIO_SET0, 0x00000004},
        {0, 31, 0xFFFFFFFF, GPIO_SET0, 0x80000000},
        {0, 0, 0, GPIO_CLR0, 0x00000001},
        {0, 31, 0, GPIO_CLR0, 0x80000000},
        {0, 32, 1, GPIO_SET0, 0}, // no such pin: the mask is empty
        {0, 255, 1, GPIO_SET0, 0},
        {0, 255, 0, GPIO_CLR0, 0},
        {0, 256, 1, GPIO_SET0, 0}, // not pin 0: every pin from 32 on is no pin
        {0, 0xFFFFFFFF, 0, GPIO_CLR0, 0},
        {7, 4, 1, GPIO_SET0, 0x00000010}, // the port number is ignored
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "port " << c.port << ", pin " << c.pin << ", value " << c.value);
        bus.reset();
        lpc810::gpioSetValue(c.port, c.pin, c.value);
        // The whole trace is a single write; a driver that read the port first would fail here.
        expectTrace(bus.mainTrace(), {{W, c.reg, c.mask}});
    }
}

struct DirCase {
    // before is preset in DIR0, and after is what the driver must write back.
    uint32_t port, pin, dir, before, after;
};

TEST_F(GpioTest, SetDirChangesOnlyItsPin) {
    // Clearing pin 2 in 0xFFFFFFFF gives 0xFFFFFFFB, and dir 5 counts as output: 0x00000001
    // becomes 0x80000001 for pin 31. Pin 0x102 would set 0x4 if it were cut to 8 bits.
    const DirCase cases[] = {
        {0, 2, 1, 0x00000000, 0x00000004},   {0, 2, 0, 0xFFFFFFFF, 0xFFFFFFFB},
        {0, 31, 5, 0x00000001, 0x80000001},  {0, 0, 0, 0x00000003, 0x00000002},
        {0, 3, 1, 0x00000008, 0x00000008},  // already an output
        {0, 3, 0, 0xFFFFFFF7, 0xFFFFFFF7},  // already an input
        {0, 32, 1, 0x12345678, 0x12345678}, // no such pin: written back unchanged
        {0, 200, 0, 0x12345678, 0x12345678}, {0, 0x102, 1, 0x00000000, 0x00000000},
        {3, 1, 1, 0x00000000, 0x00000002}, // the port number is ignored
    };
    for (const DirCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << ", pin " << c.pin << ", dir "
                                          << c.dir << ", DIR0 0x" << std::hex << c.before);
        bus.reset();
        bus.poke(GPIO_DIR0, c.before);
        lpc810::gpioSetDir(c.port, c.pin, c.dir);
        // The read and the write are both expected even when the value stays the same.
        expectTrace(bus.mainTrace(), {{R, GPIO_DIR0, c.before}, {W, GPIO_DIR0, c.after}});
    }
}

} // namespace
