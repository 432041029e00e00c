#include "chip_fixture.h"

namespace lpc810sim {
namespace {

constexpr uint32_t PMU = 0x40020000, PCON = PMU, GPREG0 = PMU + 4, DPDCTRL = PMU + 0x14;
constexpr uint32_t SLEEPFLAG = 1u << 8, DPDFLAG = 1u << 11, NODPD = 1u << 3;

// Reset values, the write-1-to-clear flags, NODPD that only power-on clears, and the always-on
// registers that a system reset leaves alone (PCON.PM is not among them).
TEST_F(ChipTest, PmuRegistersAndWhatOutlastsAReset) {
    for (uint32_t offset = 0; offset <= 0x14; offset += 4)
        EXPECT_EQ(rd(PMU + offset), 0u) << chip.registerName(PMU + offset);
    chip.pmu().setFlags(SLEEPFLAG | DPDFLAG);
    wr(PCON, 2 | NODPD);
    EXPECT_EQ(rd(PCON), 2u | NODPD | SLEEPFLAG | DPDFLAG);
    wr(PCON, 2 | SLEEPFLAG);
    EXPECT_EQ(rd(PCON), 2u | NODPD | DPDFLAG) << "SLEEPFLAG cleared, NODPD stays";
    wr(PCON, 5);
    EXPECT_EQ(rd(PCON) & 7, 0u) << "power modes 4-7 mean nothing";
    EXPECT_EQ(notes.size(), 1u);
    wr(PCON, 1);
    wr(GPREG0 + 12, 0xCAFE);
    wr(DPDCTRL, 0xABC5);
    chip.reset(Syscon::kRstSys);
    EXPECT_EQ(rd(PCON), NODPD | DPDFLAG);
    EXPECT_EQ(rd(GPREG0 + 12), 0xCAFEu);
    EXPECT_EQ(rd(DPDCTRL), 0xABC5u);
}

} // namespace
} // namespace lpc810sim
