#include "chip_fixture.h"

namespace lpc810sim {
namespace {

TEST_F(ChipTest, AddressesWithoutHardwareAreBusErrors) {
    for (uint32_t address : {0x00001000u, 0x10000400u, 0x20000000u, 0x40070000u, 0x60000000u,
                             0xA0010000u, 0xE0100000u}) {
        uint32_t v;
        EXPECT_FALSE(chip.read(address, 4, v)) << std::hex << address;
        EXPECT_FALSE(chip.write(address, 4, 0)) << std::hex << address;
    }
}

TEST_F(ChipTest, BlocksThatAreNotModelledReadZeroAndAreReportedOnce) {
    wr(0x4005C000, 5); // SPI1, which the LPC810 does not have
    EXPECT_EQ(rd(0x4005C010), 0u);
    EXPECT_EQ(rd(0x14000000), 0u); // MTB
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("SPI1 (0x4005C000) is not modelled"), std::string::npos);
    EXPECT_NE(notes[1].find("MTB"), std::string::npos);
    EXPECT_FALSE(chip.readIsStable(0x4005C000));
}

TEST_F(ChipTest, UnclockedBlockDoesNotRespond) {
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~(1u << 14)); // UART0 clock is off from reset anyway
    wr(U_BRG, 12);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 14));
    EXPECT_EQ(rd(U_BRG), 0u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("clock is off"), std::string::npos);
}

TEST_F(ChipTest, ResetPulseRestoresResetValuesAndHoldsTheBlock) {
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10));
    wr(MRT, 1000);
    wr(MRT + 0x8, 1);
    wr(PRESETCTRL, rd(PRESETCTRL) & ~(1u << 7));
    wr(MRT, 5);             // ignored while held
    EXPECT_EQ(rd(MRT), 0u); // reads nothing either
    wr(PRESETCTRL, rd(PRESETCTRL) | (1u << 7));
    EXPECT_EQ(rd(MRT), 0u);
    EXPECT_EQ(rd(MRT + 0x8), 0u);
    EXPECT_EQ(rd(MRT + 0xC), 0u); // not running
    at(5000);
    EXPECT_EQ(rd(MRT + 0xC), 0u); // and no interval ended
}

TEST_F(ChipTest, SubwordAccessesToRegisters) {
    wr(SYSCON + 0x0F0, 0x1FF); // UARTFRGDIV keeps what is written
    uint32_t v = 0;
    ASSERT_TRUE(chip.read(SYSAHBCLKCTRL, 1, v));
    EXPECT_EQ(v, 0xDFu);
    ASSERT_TRUE(chip.write(SYSAHBCLKDIV, 1, 4));
    EXPECT_EQ(rd(SYSAHBCLKDIV), 1u) << "byte writes to word registers are ignored";
    EXPECT_EQ(notes.size(), 1u);
}

// A byte or halfword read of a word register gives the lane its address names.
TEST_F(ChipTest, SubwordReadsTakeTheirLane) {
    wr(SYSCON + 0x0F4, 0xA5); // UARTFRGMULT
    wr(DIR0, 0x3A5C3);        // PIO0_0 to PIO0_17
    const struct {
        uint32_t address;
        unsigned size;
        uint32_t value;
    } cases[] = {
        {PDRUNCFG, 1, 0xF0},   {PDRUNCFG + 1, 1, 0xED},   {PDRUNCFG + 2, 1, 0x00},
        {PDRUNCFG, 2, 0xEDF0}, {PDRUNCFG + 2, 2, 0x0000}, {SYSCON + 0x0F4, 1, 0xA5},
        {DIR0 + 1, 1, 0xA5},   {DIR0 + 2, 1, 0x03},       {DIR0 + 2, 2, 0x0003},
    };
    for (const auto &c : cases) {
        uint32_t v = 0xDEADBEEF;
        ASSERT_TRUE(chip.read(c.address, c.size, v));
        EXPECT_EQ(v, c.value) << std::hex << c.address << " size " << c.size;
    }
}

// What each block's register table says, as the bus and the traces see it: the name (arrays
// with their index), whether a byte write reaches the register itself (otherwise it is ignored
// and noted), whether a poll of it may be skipped.
TEST_F(ChipTest, RegisterTableFacts) {
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 10) | (1u << 14));
    const struct {
        uint32_t address;
        const char *name;
        bool subword, stable;
    } rows[] = {
        {0xA0000002, "GPIO.B2", true, true},          {0xA0000011, "GPIO.B17", true, true},
        {0xA0001008, "GPIO.W2", false, true},         {0xA0002100, "GPIO.PIN0", false, true},
        {0x40048238, "SYSCON.PDRUNCFG", false, true}, {0x40048180, "SYSCON.PINTSEL2", false, true},
        {0x40048010, "SYSCON.?", false, true},        {0x4000C008, "SWM.PINASSIGN2", false, true},
        {0x40004014, "MRT.TIMER1", false, false},     {0x400040F4, "MRT.IDLE_CH", false, true},
        {0x40064014, "USART0.RXDATA", false, false},  {0x40064008, "USART0.STAT", false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(chip.registerName(r.address), r.name);
        EXPECT_EQ(chip.readIsStable(r.address), r.stable);
        notes.clear();
        EXPECT_TRUE(chip.write(r.address, 1, 0));
        EXPECT_EQ(notes.empty(), r.subword);
    }
}

} // namespace
} // namespace lpc810sim
