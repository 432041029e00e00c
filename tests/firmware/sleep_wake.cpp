// Arms the wake-up sources that PMU GPREG3 names, sets STARTERP0 and STARTERP1 from GPREG2 and
// GPREG1, and sleeps once in the mode GPREG0 gives (PCON.PM in bits 2:0, SLEEPDEEP in bit 3).
// `wakes` counts the returns from that sleep and `lastIrq` keeps the interrupt that ended it;
// then the core sleeps for ever. Sources, GPREG3 bits: 0 WKT on the divided IRC, 1 WKT on the
// low-power oscillator, 2 pin interrupt 0 on a falling edge of PIO0_1, 3 MRT channel 0, 4 the
// watchdog's warning, each firing 1 ms after it is armed; 5 the I2C slave at address 0x50 on
// PIO0_0 (SDA) and PIO0_1 (SCL), when a master addresses it. After deep power-down the firmware
// only notes the DPD flag in `dpdWake`.
#include "LPC8xx.h"
#include "mrt.h"

volatile uint32_t wakes;
volatile uint32_t lastIrq;
volatile uint32_t dpdWake;

namespace {

void woke(IRQn_Type irq) {
    NVIC_DisableIRQ(irq);
    lastIrq = irq;
}

void armWkt(bool lowPower) {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_WKT);
    if (lowPower) {
        LPC_PMU->DPDCTRL = DPDCTRL_LPOSCEN | DPDCTRL_LPOSCDPDEN;
        LPC_WKT->CTRL = WKT_CTRL_CLKSEL_LOWPOWER;
        LPC_WKT->COUNT = 10;
    } else {
        LPC_WKT->CTRL = 0;
        LPC_WKT->COUNT = 750;
    }
    NVIC_EnableIRQ(WKT_IRQn);
}

void armPint() {
    LPC_SYSCON->PINTSEL[0] = 1;
    LPC_PINT->SIENF = 1;
    NVIC_EnableIRQ(PININT0_IRQn);
}

// 0.6 MHz / 2 / 4: 75 kHz; the warning comes 75 steps after the feed.
void armWwdt() {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_WWDT);
    LPC_SYSCON->WDTOSCCTRL = 1u << WDTOSCCTRL_FREQSEL_SHIFT;
    CLEAR_BITS(LPC_SYSCON->PDRUNCFG, PDRUNCFG_WDTOSC);
    LPC_WWDT->TC = 0x3FF + 75;
    LPC_WWDT->WARNINT = 0x3FF;
    LPC_WWDT->MOD = WWDT_MOD_WDEN;
    LPC_WWDT->FEED = 0xAA;
    LPC_WWDT->FEED = 0x55;
    NVIC_EnableIRQ(WDT_IRQn);
}

// The block's registers by their word index from 0x40050000.
volatile uint32_t *const i2c = reinterpret_cast<volatile uint32_t *>(0x40050000);
constexpr unsigned I2C_CFG = 0, I2C_INTENSET = 2, I2C_SLVCTL = 16, I2C_SLVADR0 = 18;
constexpr uint32_t I2C_SLVPENDING = 1u << 8, I2C_SLVNACK = 2;

void armI2cSlave() {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_IOCON);
    enableAndReset(1u << 5, 1u << 6);
    LPC_IOCON->PIO0_0 = LPC_IOCON->PIO0_0 | (1u << 10); // open-drain
    LPC_IOCON->PIO0_1 = LPC_IOCON->PIO0_1 | (1u << 10);
    *reinterpret_cast<volatile uint32_t *>(0x4000C01C) = 0x00FFFFFF; // PINASSIGN7: SDA
    *reinterpret_cast<volatile uint32_t *>(0x4000C020) = 0xFFFFFF01; // PINASSIGN8: SCL
    i2c[I2C_SLVADR0] = 0x50 << 1;
    i2c[I2C_CFG] = 2; // the slave
    i2c[I2C_INTENSET] = I2C_SLVPENDING;
    NVIC_EnableIRQ(I2C_IRQn);
}

} // namespace

extern "C" void I2C_IRQHandler(void) {
    i2c[I2C_SLVCTL] = I2C_SLVNACK;
    woke(I2C_IRQn);
}

extern "C" void WKT_IRQHandler(void) {
    LPC_WKT->CTRL = LPC_WKT->CTRL | WKT_CTRL_ALARMFLAG;
    woke(WKT_IRQn);
}

extern "C" void PININT0_IRQHandler(void) {
    LPC_PINT->IST = 1;
    woke(PININT0_IRQn);
}

extern "C" void WDT_IRQHandler(void) {
    woke(WDT_IRQn);
}

int main(void) {
    if (LPC_PMU->PCON & PCON_DPDFLAG) {
        LPC_PMU->PCON = PCON_DPDFLAG;
        dpdWake = 1;
    } else {
        uint32_t sources = LPC_PMU->GPREG[3];
        if (sources & 1)
            armWkt(false);
        if (sources & 2)
            armWkt(true);
        if (sources & 4)
            armPint();
        if (sources & 8)
            mrtInit(12000);
        if (sources & 16) {
            armWwdt();
            CLEAR_BITS(LPC_SYSCON->PDSLEEPCFG, PDRUNCFG_WDTOSC); // it runs on in deep sleep
        }
        if (sources & 32)
            armI2cSlave();
        LPC_SYSCON->PDAWAKECFG = LPC_SYSCON->PDRUNCFG; // the PLL powered again on wake-up
        LPC_SYSCON->STARTERP0 = LPC_PMU->GPREG[2];
        LPC_SYSCON->STARTERP1 = LPC_PMU->GPREG[1];
        uint32_t mode = LPC_PMU->GPREG[0];
        LPC_PMU->PCON = mode & 7;
        SCB->SCR = mode & 8 ? SCB_SCR_SLEEPDEEP : 0;
        __asm__ volatile("wfi");
        SCB->SCR = 0;
        if (mrt_counter != 0) {
            NVIC_DisableIRQ(MRT_IRQn);
            lastIrq = MRT_IRQn;
        }
        wakes = wakes + 1;
    }
    for (;;) {
        __asm__ volatile("wfi");
    }
}
