#pragma once

// The LPC81x peripheral registers that the firmware uses, one struct per block with the chip's
// register names and reserved gaps as padding, and the meaning of the bits the drivers touch.
#include "LPC8xx_irqn.h"
#include "core_cm0plus.h"
#include "lpc_reg.h"

#include <stddef.h>
#include <stdint.h>

// Internal RC oscillator.
constexpr uint32_t IRC_HZ = 12000000;

// ---- System configuration -----------------------------------------------------------------------

struct LPC_SYSCON_TypeDef {
    uint32_t RESERVED0[1];
    IoReg PRESETCTRL; // peripheral reset control
    IoReg SYSPLLCTRL; // PLL feedback (MSEL) and post (PSEL) dividers
    IoReg SYSPLLSTAT; // PLL lock status
    uint32_t RESERVED1[5];
    IoReg WDTOSCCTRL; // watchdog oscillator frequency and divider
    uint32_t RESERVED2[2];
    IoReg SYSRSTSTAT; // what caused the resets since it was cleared; write 1 to clear
    uint32_t RESERVED2A[3];
    IoReg SYSPLLCLKSEL; // PLL input
    IoReg SYSPLLCLKUEN; // PLL input update enable
    uint32_t RESERVED3[10];
    IoReg MAINCLKSEL;   // main clock source
    IoReg MAINCLKUEN;   // main clock source update enable
    IoReg SYSAHBCLKDIV; // main clock to core clock divider
    uint32_t RESERVED4[1];
    IoReg SYSAHBCLKCTRL; // peripheral clock enables
    uint32_t RESERVED5[4];
    IoReg UARTCLKDIV; // main clock to UART clock divider
    uint32_t RESERVED6[22];
    IoReg UARTFRGDIV;  // fractional rate generator denominator minus 1
    IoReg UARTFRGMULT; // fractional rate generator numerator
    uint32_t RESERVED7[15];
    IoReg IOCONCLKDIV[7]; // input filter clock dividers, IOCONCLKDIV6 first
    uint32_t RESERVED8[10];
    IoReg PINTSEL[8]; // the pin of each pin interrupt input
    uint32_t RESERVED9[27];
    IoReg STARTERP0; // pin interrupts that may wake the chip from deep-sleep and power-down
    uint32_t RESERVED10[3];
    IoReg STARTERP1; // other interrupts that may wake it
    uint32_t RESERVED11[6];
    IoReg PDSLEEPCFG; // analog blocks powered down in deep-sleep and power-down
    IoReg PDAWAKECFG; // PDRUNCFG after waking from them
    IoReg PDRUNCFG;   // analog block power-down while running
};

static_assert(offsetof(LPC_SYSCON_TypeDef, PRESETCTRL) == 0x004);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSPLLCTRL) == 0x008);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSPLLSTAT) == 0x00C);
static_assert(offsetof(LPC_SYSCON_TypeDef, WDTOSCCTRL) == 0x024);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSRSTSTAT) == 0x030);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSPLLCLKSEL) == 0x040);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSPLLCLKUEN) == 0x044);
static_assert(offsetof(LPC_SYSCON_TypeDef, MAINCLKSEL) == 0x070);
static_assert(offsetof(LPC_SYSCON_TypeDef, MAINCLKUEN) == 0x074);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSAHBCLKDIV) == 0x078);
static_assert(offsetof(LPC_SYSCON_TypeDef, SYSAHBCLKCTRL) == 0x080);
static_assert(offsetof(LPC_SYSCON_TypeDef, UARTCLKDIV) == 0x094);
static_assert(offsetof(LPC_SYSCON_TypeDef, UARTFRGDIV) == 0x0F0);
static_assert(offsetof(LPC_SYSCON_TypeDef, UARTFRGMULT) == 0x0F4);
static_assert(offsetof(LPC_SYSCON_TypeDef, IOCONCLKDIV) == 0x134);
static_assert(offsetof(LPC_SYSCON_TypeDef, PINTSEL) == 0x178);
static_assert(offsetof(LPC_SYSCON_TypeDef, STARTERP0) == 0x204);
static_assert(offsetof(LPC_SYSCON_TypeDef, STARTERP1) == 0x214);
static_assert(offsetof(LPC_SYSCON_TypeDef, PDSLEEPCFG) == 0x230);
static_assert(offsetof(LPC_SYSCON_TypeDef, PDAWAKECFG) == 0x234);
static_assert(offsetof(LPC_SYSCON_TypeDef, PDRUNCFG) == 0x238);

// SYSAHBCLKCTRL: 1 = clock on.
constexpr uint32_t SYSAHBCLKCTRL_I2C = 1u << 5;
constexpr uint32_t SYSAHBCLKCTRL_GPIO = 1u << 6;
constexpr uint32_t SYSAHBCLKCTRL_SWM = 1u << 7;
constexpr uint32_t SYSAHBCLKCTRL_MRT = 1u << 10;
constexpr uint32_t SYSAHBCLKCTRL_SCT = 1u << 8;
constexpr uint32_t SYSAHBCLKCTRL_SPI0 = 1u << 11;
constexpr uint32_t SYSAHBCLKCTRL_UART0 = 1u << 14;
constexpr uint32_t SYSAHBCLKCTRL_UART1 = 1u << 15;
constexpr uint32_t SYSAHBCLKCTRL_WKT = 1u << 9;
constexpr uint32_t SYSAHBCLKCTRL_WWDT = 1u << 17;
constexpr uint32_t SYSAHBCLKCTRL_IOCON = 1u << 18;
constexpr uint32_t SYSAHBCLKCTRL_ACMP = 1u << 19;

// PRESETCTRL: 0 = held in reset, 1 = running.
constexpr uint32_t PRESETCTRL_SPI0 = 1u << 0;
constexpr uint32_t PRESETCTRL_UART0 = 1u << 3;
constexpr uint32_t PRESETCTRL_UART1 = 1u << 4;
constexpr uint32_t PRESETCTRL_I2C = 1u << 6;
constexpr uint32_t PRESETCTRL_MRT = 1u << 7;
constexpr uint32_t PRESETCTRL_SCT = 1u << 8;
constexpr uint32_t PRESETCTRL_WKT = 1u << 9;
constexpr uint32_t PRESETCTRL_GPIO = 1u << 10;
constexpr uint32_t PRESETCTRL_ACMP = 1u << 12;

// STARTERP1: the interrupts other than the pin interrupts that may wake the chip.
constexpr uint32_t STARTERP1_WWDT = 1u << 12;
constexpr uint32_t STARTERP1_WKT = 1u << 15;
// IOCONCLKDIV index of IOCONCLKDIVn: the registers run from 6 down to 0.
constexpr uint32_t ioconClkDivIndex(uint32_t n) {
    return 6 - n;
}

// PDRUNCFG: 1 = powered down.
constexpr uint32_t PDRUNCFG_WDTOSC = 1u << 6;
constexpr uint32_t PDRUNCFG_SYSPLL = 1u << 7;
constexpr uint32_t PDRUNCFG_ACMP = 1u << 15;

// SYSRSTSTAT: one bit per cause.
constexpr uint32_t SYSRSTSTAT_POR = 1u << 0;
constexpr uint32_t SYSRSTSTAT_EXTRST = 1u << 1;
constexpr uint32_t SYSRSTSTAT_WDT = 1u << 2;
constexpr uint32_t SYSRSTSTAT_SYSRST = 1u << 4;

constexpr uint32_t SYSPLLSTAT_LOCK = 1u << 0;
constexpr uint32_t CLKUEN_ENA = 1u << 0; // SYSPLLCLKUEN, MAINCLKUEN: take the new selection

// SYSPLLCLKSEL bits 1:0.
constexpr uint32_t SYSPLLCLKSEL_MASK = 0x3;
constexpr uint32_t SYSPLLCLKSEL_IRC = 0;
constexpr uint32_t SYSPLLCLKSEL_RESERVED = 2;

// MAINCLKSEL bits 1:0.
constexpr uint32_t MAINCLKSEL_MASK = 0x3;
constexpr uint32_t MAINCLKSEL_IRC = 0;
constexpr uint32_t MAINCLKSEL_PLLIN = 1;
constexpr uint32_t MAINCLKSEL_WDTOSC = 2;
constexpr uint32_t MAINCLKSEL_PLLOUT = 3;

// SYSPLLCTRL: the PLL multiplies by MSEL + 1; the post divider P is 2^PSEL.
constexpr uint32_t SYSPLLCTRL_MSEL_MASK = 0x1F;
constexpr uint32_t SYSPLLCTRL_PSEL_SHIFT = 5;

// WDTOSCCTRL: FREQSEL indexes the oscillator's frequency table; the clock is that divided by
// 2 * (DIVSEL + 1).
constexpr uint32_t WDTOSCCTRL_DIVSEL_MASK = 0x1F;
constexpr uint32_t WDTOSCCTRL_FREQSEL_SHIFT = 5;
constexpr uint32_t WDTOSCCTRL_FREQSEL_MASK = 0xF;

constexpr uint32_t LPC_SYSCON_BASE = 0x40048000;
#define LPC_SYSCON LPC_BLOCK(LPC_SYSCON_TypeDef, LPC_SYSCON_BASE)

// A peripheral comes up with its clock switched on, then a pulse through reset: its PRESETCTRL
// bit cleared, then set. `clockBit` is its SYSAHBCLKCTRL bit, `resetBit` its PRESETCTRL bit.
inline void enableAndReset(uint32_t clockBit, uint32_t resetBit) {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, clockBit);
    CLEAR_BITS(LPC_SYSCON->PRESETCTRL, resetBit);
    SET_BITS(LPC_SYSCON->PRESETCTRL, resetBit);
}

// ---- Switch matrix ------------------------------------------------------------------------------

// The movable functions take one byte each of PINASSIGN0-8, 0xFF = none.
struct LPC_SWM_TypeDef {
    IoReg PINASSIGN0; // UART0 TXD, RXD, RTS, CTS
    IoReg PINASSIGN1; // UART0 SCLK, UART1 TXD, RXD, RTS
    IoReg PINASSIGN2; // UART1 CTS, SCLK, UART2 TXD, RXD
    IoReg PINASSIGN3; // UART2 RTS, CTS, SCLK, SPI0 SCK
    IoReg PINASSIGN4; // SPI0 MOSI, MISO, SSEL, SPI1 SCK
    IoReg PINASSIGN5; // SPI1 MOSI, MISO, SSEL, SCT CTIN_0
    IoReg PINASSIGN6; // SCT CTIN_1, CTIN_2, CTIN_3, CTOUT_0
    IoReg PINASSIGN7; // SCT CTOUT_1, CTOUT_2, CTOUT_3, I2C SDA
    IoReg PINASSIGN8; // I2C SCL, ACMP_O, CLKOUT, GPIO_INT_BMAT
    uint32_t RESERVED0[103];
    IoReg PINENABLE0; // fixed-pin functions: 0 = enabled on its pin
};

static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN0) == 0x000);
static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN1) == 0x004);
static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN3) == 0x00C);
static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN4) == 0x010);
static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN7) == 0x01C);
static_assert(offsetof(LPC_SWM_TypeDef, PINASSIGN8) == 0x020);
static_assert(offsetof(LPC_SWM_TypeDef, PINENABLE0) == 0x1C0);

// PINASSIGN0 byte fields.
constexpr uint32_t PINASSIGN0_U0_TXD_SHIFT = 0;
constexpr uint32_t PINASSIGN0_U0_RXD_SHIFT = 8;
constexpr uint32_t PINASSIGN0_U0_RTS_SHIFT = 16;
constexpr uint32_t PINASSIGN0_U0_CTS_SHIFT = 24;
constexpr uint32_t PINASSIGN1_U1_TXD_SHIFT = 8;
constexpr uint32_t PINASSIGN1_U1_RXD_SHIFT = 16;
constexpr uint32_t PINASSIGN3_SPI0_SCK_SHIFT = 24;
constexpr uint32_t PINASSIGN4_SPI0_MOSI_SHIFT = 0;
constexpr uint32_t PINASSIGN4_SPI0_MISO_SHIFT = 8;
constexpr uint32_t PINASSIGN4_SPI0_SSEL_SHIFT = 16;
constexpr uint32_t PINASSIGN5_CTIN_0_SHIFT = 24;
constexpr uint32_t PINASSIGN6_CTOUT_0_SHIFT = 24;
constexpr uint32_t PINASSIGN7_I2C_SDA_SHIFT = 24;
constexpr uint32_t PINASSIGN8_I2C_SCL_SHIFT = 0;
constexpr uint32_t PINASSIGN8_ACMP_O_SHIFT = 8;
constexpr uint32_t PINASSIGN_NONE = 0xFF;

// `assign` with the byte field at `shift` set to `pin`, the other functions kept.
constexpr uint32_t pinassignWith(uint32_t assign, uint32_t shift, uint32_t pin) {
    return (assign & ~(PINASSIGN_NONE << shift)) | (pin & PINASSIGN_NONE) << shift;
}

// PINENABLE0: one bit per fixed-pin function, 1 = function off and the pin left to GPIO or a
// movable function.
constexpr uint32_t PINENABLE0_ACMP_I1 = 1u << 0; // ACMP_I1 on PIO0_0
constexpr uint32_t PINENABLE0_ACMP_I2 = 1u << 1; // ACMP_I2 on PIO0_1
constexpr uint32_t PINENABLE0_RESET = 1u << 6;   // RESET on PIO0_5

constexpr uint32_t LPC_SWM_BASE = 0x4000C000;
#define LPC_SWM LPC_BLOCK(LPC_SWM_TypeDef, LPC_SWM_BASE)

// ---- GPIO port ----------------------------------------------------------------------------------

struct LPC_GPIO_PORT_TypeDef {
    uint32_t RESERVED0[2048];
    IoReg DIR0; // 1 = output
    uint32_t RESERVED1[63];
    IoReg PIN0; // present pin levels
    uint32_t RESERVED2[63];
    IoReg SET0; // write 1: drive high
    uint32_t RESERVED3[31];
    IoReg CLR0; // write 1: drive low
};

static_assert(offsetof(LPC_GPIO_PORT_TypeDef, DIR0) == 0x2000);
static_assert(offsetof(LPC_GPIO_PORT_TypeDef, PIN0) == 0x2100);
static_assert(offsetof(LPC_GPIO_PORT_TypeDef, SET0) == 0x2200);
static_assert(offsetof(LPC_GPIO_PORT_TypeDef, CLR0) == 0x2280);

constexpr uint32_t LPC_GPIO_PORT_BASE = 0xA0000000;
#define LPC_GPIO_PORT LPC_BLOCK(LPC_GPIO_PORT_TypeDef, LPC_GPIO_PORT_BASE)

// ---- Multi-rate timer ---------------------------------------------------------------------------

struct MRT_Channel_cfg_Type {
    IoReg INTVAL; // interval in clock cycles; bit 31 forces a load
    IoReg TIMER;
    IoReg CTRL; // interrupt enable and mode
    IoReg STAT; // interrupt flag, write 1 to clear
};

static_assert(offsetof(MRT_Channel_cfg_Type, INTVAL) == 0x00);
static_assert(offsetof(MRT_Channel_cfg_Type, CTRL) == 0x08);
static_assert(offsetof(MRT_Channel_cfg_Type, STAT) == 0x0C);

struct LPC_MRT_TypeDef {
    MRT_Channel_cfg_Type Channel[4];
};

static_assert(offsetof(LPC_MRT_TypeDef, Channel) == 0x00);
static_assert(sizeof(MRT_Channel_cfg_Type) == 0x10);

constexpr uint32_t MRT_INTVAL_LOAD = 1u << 31;
constexpr uint32_t MRT_CTRL_INTEN = 1u << 0;
constexpr uint32_t MRT_CTRL_MODE_REPEAT = 0u << 1;
constexpr uint32_t MRT_STAT_INTFLAG = 1u << 0;

constexpr uint32_t LPC_MRT_BASE = 0x40004000;
#define LPC_MRT LPC_BLOCK(LPC_MRT_TypeDef, LPC_MRT_BASE)

// ---- USART --------------------------------------------------------------------------------------

struct LPC_USART_TypeDef {
    IoReg CFG;       // configuration
    IoReg CTL;       // control: break, address detection, transmit disable
    IoReg STAT;      // status; some flags clear on writing 1
    IoReg INTENSET;  // interrupt enables: reads the enables, writing 1 sets
    IoReg INTENCLR;  // writing 1 clears an interrupt enable
    IoReg RXDATA;    // received data; reading clears RXRDY
    IoReg RXDATSTAT; // received data with its error flags; reading clears RXRDY
    IoReg TXDATA;    // transmit data
    IoReg BRG;       // baud-rate divisor minus 1
    IoReg INTSTAT;   // the status flags whose interrupt is enabled
};

static_assert(offsetof(LPC_USART_TypeDef, CFG) == 0x00);
static_assert(offsetof(LPC_USART_TypeDef, CTL) == 0x04);
static_assert(offsetof(LPC_USART_TypeDef, STAT) == 0x08);
static_assert(offsetof(LPC_USART_TypeDef, INTENSET) == 0x0C);
static_assert(offsetof(LPC_USART_TypeDef, INTENCLR) == 0x10);
static_assert(offsetof(LPC_USART_TypeDef, RXDATA) == 0x14);
static_assert(offsetof(LPC_USART_TypeDef, RXDATSTAT) == 0x18);
static_assert(offsetof(LPC_USART_TypeDef, TXDATA) == 0x1C);
static_assert(offsetof(LPC_USART_TypeDef, BRG) == 0x20);
static_assert(offsetof(LPC_USART_TypeDef, INTSTAT) == 0x24);

constexpr uint32_t USART_CFG_ENABLE = 1u << 0;
constexpr uint32_t USART_CFG_DATALEN_8 = 1u << 2; // bits 3:2 = 1; no parity, one stop bit
// STAT flags; INTENSET, INTENCLR and INTSTAT use the same bit for the interrupt of each.
constexpr uint32_t USART_STAT_RXRDY = 1u << 0;
constexpr uint32_t USART_STAT_TXRDY = 1u << 2;
constexpr uint32_t USART_STAT_TXIDLE = 1u << 3;
constexpr uint32_t USART_STAT_DELTACTS = 1u << 5;
constexpr uint32_t USART_STAT_OVERRUNINT = 1u << 8;
constexpr uint32_t USART_STAT_DELTARXBRK = 1u << 11;
// RXDATSTAT: the character in bits 8:0 and what went wrong receiving it.
constexpr uint32_t USART_RXDATSTAT_FRAMERR = 1u << 13;
constexpr uint32_t USART_RXDATSTAT_PARITYERR = 1u << 14;
constexpr uint32_t USART_RXDATSTAT_RXNOISE = 1u << 15;

constexpr uint32_t LPC_USART0_BASE = 0x40064000;
#define LPC_USART0 LPC_BLOCK(LPC_USART_TypeDef, LPC_USART0_BASE)
constexpr uint32_t LPC_USART1_BASE = 0x40068000;
#define LPC_USART1 LPC_BLOCK(LPC_USART_TypeDef, LPC_USART1_BASE)

// ---- Windowed watchdog --------------------------------------------------------------------------

struct LPC_WWDT_TypeDef {
    IoReg MOD;  // mode: enable, reset on time-out, flags, protect, lock
    IoReg TC;   // time-out value loaded by a feed
    IoReg FEED; // 0xAA then 0x55 reloads the counter
    IoReg TV;   // the counter
    uint32_t RESERVED0[1];
    IoReg WARNINT; // warning interrupt compare value
    IoReg WINDOW;  // a feed with the counter above this is an error
};

static_assert(offsetof(LPC_WWDT_TypeDef, MOD) == 0x00);
static_assert(offsetof(LPC_WWDT_TypeDef, TC) == 0x04);
static_assert(offsetof(LPC_WWDT_TypeDef, FEED) == 0x08);
static_assert(offsetof(LPC_WWDT_TypeDef, TV) == 0x0C);
static_assert(offsetof(LPC_WWDT_TypeDef, WARNINT) == 0x14);
static_assert(offsetof(LPC_WWDT_TypeDef, WINDOW) == 0x18);

constexpr uint32_t WWDT_MOD_WDEN = 1u << 0;
constexpr uint32_t WWDT_MOD_WDRESET = 1u << 1;
constexpr uint32_t WWDT_MOD_WDTOF = 1u << 2;
constexpr uint32_t WWDT_MOD_WDINT = 1u << 3;

constexpr uint32_t LPC_WWDT_BASE = 0x40000000;
#define LPC_WWDT LPC_BLOCK(LPC_WWDT_TypeDef, LPC_WWDT_BASE)

// ---- Power management unit ----------------------------------------------------------------------

struct LPC_PMU_TypeDef {
    IoReg PCON;     // the mode a deep sleep enters, its flags
    IoReg GPREG[4]; // general-purpose, kept in deep power-down
    IoReg DPDCTRL;  // WAKEUP pin and low-power oscillator
};

static_assert(offsetof(LPC_PMU_TypeDef, PCON) == 0x00);
static_assert(offsetof(LPC_PMU_TypeDef, GPREG) == 0x04);
static_assert(offsetof(LPC_PMU_TypeDef, DPDCTRL) == 0x14);

// PCON bits 2:0, with SCR.SLEEPDEEP set; 0 leaves WFI in plain sleep.
constexpr uint32_t PCON_PM_DEEPSLEEP = 1;
constexpr uint32_t PCON_PM_POWERDOWN = 2;
constexpr uint32_t PCON_PM_DEEPPOWERDOWN = 3;
constexpr uint32_t PCON_SLEEPFLAG = 1u << 8;
constexpr uint32_t PCON_DPDFLAG = 1u << 11;
constexpr uint32_t DPDCTRL_WAKEPAD_DISABLE = 1u << 1;
constexpr uint32_t DPDCTRL_LPOSCEN = 1u << 2;
constexpr uint32_t DPDCTRL_LPOSCDPDEN = 1u << 3;

constexpr uint32_t LPC_PMU_BASE = 0x40020000;
#define LPC_PMU LPC_BLOCK(LPC_PMU_TypeDef, LPC_PMU_BASE)

// ---- Self-wake-up timer -------------------------------------------------------------------------

struct LPC_WKT_TypeDef {
    IoReg CTRL; // clock select, alarm flag, counter clear
    uint32_t RESERVED0[2];
    IoReg COUNT; // write: start counting down from the value
};

static_assert(offsetof(LPC_WKT_TypeDef, CTRL) == 0x00);
static_assert(offsetof(LPC_WKT_TypeDef, COUNT) == 0x0C);

constexpr uint32_t WKT_CTRL_CLKSEL_LOWPOWER = 1u << 0; // 10 kHz; 0: the IRC divided to 750 kHz
constexpr uint32_t WKT_CTRL_ALARMFLAG = 1u << 1;
constexpr uint32_t WKT_CTRL_CLEARCTR = 1u << 2;

constexpr uint32_t LPC_WKT_BASE = 0x40008000;
#define LPC_WKT LPC_BLOCK(LPC_WKT_TypeDef, LPC_WKT_BASE)

// ---- Pin configuration --------------------------------------------------------------------------

// One register per pin, in the chip's order.
struct LPC_IOCON_TypeDef {
    uint32_t RESERVED0[3];
    IoReg PIO0_5;
    IoReg PIO0_4;
    IoReg PIO0_3;
    IoReg PIO0_2;
    uint32_t RESERVED1[4];
    IoReg PIO0_1;
    uint32_t RESERVED2[5];
    IoReg PIO0_0;
};

static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_5) == 0x0C);
static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_4) == 0x10);
static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_3) == 0x14);
static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_2) == 0x18);
static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_1) == 0x2C);
static_assert(offsetof(LPC_IOCON_TypeDef, PIO0_0) == 0x44);

constexpr uint32_t IOCON_MODE_PULLUP = 2u << 3;
constexpr uint32_t IOCON_MODE_PULLDOWN = 1u << 3;
constexpr uint32_t IOCON_RESERVED_ONE = 1u << 7; // reads 1 after reset
constexpr uint32_t IOCON_OD = 1u << 10;          // open-drain: the pad drives low or floats
constexpr uint32_t IOCON_S_MODE_SHIFT = 11;      // reject pulses shorter than n filter clocks
constexpr uint32_t IOCON_CLK_DIV_SHIFT = 13;     // filter clock: IOCONCLKDIVn

constexpr uint32_t LPC_IOCON_BASE = 0x40044000;
#define LPC_IOCON LPC_BLOCK(LPC_IOCON_TypeDef, LPC_IOCON_BASE)

// Word index in the IOCON block of the register of PIO0_0 to PIO0_5.
inline constexpr uint8_t IOCON_PIN_INDEX[] = {17, 11, 6, 5, 4, 3};

// The IOCON register of PIO0_<pin>, 0 to 5.
inline IoReg &ioconPin(uint32_t pin) {
    return reinterpret_cast<IoReg *>(LPC_IOCON)[IOCON_PIN_INDEX[pin]];
}

// ---- Pin interrupts -----------------------------------------------------------------------------

struct LPC_PINT_TypeDef {
    IoReg ISEL;  // 1 = level sensitive
    IoReg IENR;  // rising edge or level enables
    IoReg SIENR; // write 1: set an IENR bit
    IoReg CIENR; // write 1: clear an IENR bit
    IoReg IENF;  // falling edge enables, or the active level
    IoReg SIENF; // write 1: set an IENF bit
    IoReg CIENF; // write 1: clear an IENF bit
    IoReg RISE;  // rising edges seen; write 1 to clear
    IoReg FALL;  // falling edges seen; write 1 to clear
    IoReg IST;   // requests; write 1 to clear an edge request
};

static_assert(offsetof(LPC_PINT_TypeDef, SIENF) == 0x14);
static_assert(offsetof(LPC_PINT_TypeDef, IST) == 0x24);

constexpr uint32_t LPC_PINT_BASE = 0xA0004000;
#define LPC_PINT LPC_BLOCK(LPC_PINT_TypeDef, LPC_PINT_BASE)

// ---- SPI0 ---------------------------------------------------------------------------------------

struct LPC_SPI_TypeDef {
    IoReg CFG;      // enable, master, bit order, clock phase and polarity, loopback, SSEL polarity
    IoReg DLY;      // pre-, post-, frame and transfer delays in SCK periods
    IoReg STAT;     // status; some flags clear on writing 1
    IoReg INTENSET; // interrupt enables: reads the enables, writing 1 sets
    IoReg INTENCLR; // writing 1 clears an interrupt enable
    IoReg RXDAT;    // received frame with its SSEL state and start-of-transfer flag
    IoReg TXDATCTL; // a frame to send with its control bits
    IoReg TXDAT;    // a frame to send with the control bits of TXCTL
    IoReg TXCTL;    // control bits for the frames written to TXDAT
    IoReg DIV;      // SCK = system clock / (DIV + 1)
    IoReg INTSTAT;  // the status flags whose interrupt is enabled
};

static_assert(offsetof(LPC_SPI_TypeDef, CFG) == 0x00);
static_assert(offsetof(LPC_SPI_TypeDef, DLY) == 0x04);
static_assert(offsetof(LPC_SPI_TypeDef, STAT) == 0x08);
static_assert(offsetof(LPC_SPI_TypeDef, INTENSET) == 0x0C);
static_assert(offsetof(LPC_SPI_TypeDef, INTENCLR) == 0x10);
static_assert(offsetof(LPC_SPI_TypeDef, RXDAT) == 0x14);
static_assert(offsetof(LPC_SPI_TypeDef, TXDATCTL) == 0x18);
static_assert(offsetof(LPC_SPI_TypeDef, TXDAT) == 0x1C);
static_assert(offsetof(LPC_SPI_TypeDef, TXCTL) == 0x20);
static_assert(offsetof(LPC_SPI_TypeDef, DIV) == 0x24);
static_assert(offsetof(LPC_SPI_TypeDef, INTSTAT) == 0x28);

constexpr uint32_t SPI_CFG_ENABLE = 1u << 0;
constexpr uint32_t SPI_CFG_MASTER = 1u << 2;
constexpr uint32_t SPI_CFG_CPHA = 1u << 4; // 1: data changes on the first edge of a frame
constexpr uint32_t SPI_CFG_CPOL = 1u << 5; // SCK's level between frames
// STAT flags.
constexpr uint32_t SPI_STAT_RXRDY = 1u << 0;
constexpr uint32_t SPI_STAT_TXRDY = 1u << 1;
constexpr uint32_t SPI_STAT_MSTIDLE = 1u << 8; // nothing waiting to be sent, nothing shifting
// TXDATCTL: the frame in bits 15:0 and how to send it.
constexpr uint32_t SPI_TXDATCTL_TXSSEL_N = 1u << 16; // 1: SSEL not asserted for this frame
constexpr uint32_t SPI_TXDATCTL_EOT = 1u << 20;      // SSEL released after this frame
constexpr uint32_t SPI_TXDATCTL_RXIGNORE = 1u << 22; // the frame received is dropped, no RXRDY
constexpr uint32_t SPI_TXDATCTL_LEN_SHIFT = 24;      // frame length - 1, 0 to 15

constexpr uint32_t LPC_SPI0_BASE = 0x40058000;
#define LPC_SPI0 LPC_BLOCK(LPC_SPI_TypeDef, LPC_SPI0_BASE)

// ---- State configurable timer ------------------------------------------------------------------

struct LPC_SCT_EventTypeDef {
    IoReg STATE; // the states the event is enabled in
    IoReg CTRL;  // its match register, I/O condition, how they combine, its state change
};

struct LPC_SCT_OutputTypeDef {
    IoReg SET; // the events that set the output
    IoReg CLR; // the events that clear it
};

struct LPC_SCT_TypeDef {
    IoReg CONFIG; // one 32-bit counter or two 16-bit ones, reload, input synchronisers, autolimit
    IoReg CTRL;   // per counter: direction, stop, halt, clear, up-down, prescaler
    IoReg LIMIT;  // the events that limit the counters
    IoReg HALT;   // the events that halt them
    IoReg STOP;   // the events that stop them
    IoReg START;  // the events that start them again
    uint32_t RESERVED0[10];
    IoReg COUNT;         // the counters
    IoReg STATE;         // their states
    IoReg INPUT;         // the inputs' levels
    IoReg REGMODE;       // per match register: 0 match, 1 capture
    IoReg OUTPUT;        // the outputs' levels
    IoReg OUTPUTDIRCTRL; // set and clear swapped while a counter counts down
    IoReg RES;           // what a set and a clear of an output together do
    uint32_t RESERVED1[37];
    IoReg EVEN;     // event interrupt enables
    IoReg EVFLAG;   // the events that happened; write 1 to clear
    IoReg CONEN;    // no-change conflict interrupt enables
    IoReg CONFLAG;  // no-change conflicts and bus errors; write 1 to clear
    IoReg MATCH[5]; // match values, or CAPn: the counter at the last capture
    uint32_t RESERVED2[59];
    IoReg MATCHREL[5]; // the values MATCHn takes at the limit, or CAPCTRLn: the capturing events
    uint32_t RESERVED3[59];
    LPC_SCT_EventTypeDef EV[6];
    uint32_t RESERVED4[116];
    LPC_SCT_OutputTypeDef OUT[4];
};

static_assert(offsetof(LPC_SCT_TypeDef, COUNT) == 0x040);
static_assert(offsetof(LPC_SCT_TypeDef, RES) == 0x058);
static_assert(offsetof(LPC_SCT_TypeDef, EVEN) == 0x0F0);
static_assert(offsetof(LPC_SCT_TypeDef, MATCH) == 0x100);
static_assert(offsetof(LPC_SCT_TypeDef, MATCHREL) == 0x200);
static_assert(offsetof(LPC_SCT_TypeDef, EV) == 0x300);
static_assert(offsetof(LPC_SCT_TypeDef, OUT) == 0x500);

constexpr uint32_t SCT_CONFIG_UNIFY = 1u << 0;        // one 32-bit counter
constexpr uint32_t SCT_CONFIG_AUTOLIMIT_L = 1u << 17; // match 0 limits the counter
constexpr uint32_t SCT_CTRL_STOP_L = 1u << 1;
constexpr uint32_t SCT_CTRL_HALT_L = 1u << 2;
constexpr uint32_t SCT_CTRL_CLRCTR_L = 1u << 3; // write 1 to clear the counter
// EVn_CTRL.
constexpr uint32_t SCT_EV_CTRL_IOSEL_SHIFT = 6;
constexpr uint32_t SCT_EV_CTRL_IOCOND_RISE = 1u << 10;
constexpr uint32_t SCT_EV_CTRL_IOCOND_FALL = 2u << 10;
constexpr uint32_t SCT_EV_CTRL_COMBMODE_MATCH = 1u << 12; // the match alone
constexpr uint32_t SCT_EV_CTRL_COMBMODE_IO = 2u << 12;    // the I/O condition alone
constexpr uint32_t SCT_EV_CTRL_STATELD = 1u << 14;        // STATEV loaded, not added
constexpr uint32_t SCT_EV_CTRL_STATEV_SHIFT = 15;
// RES, per output: a set and a clear together clear it.
constexpr uint32_t SCT_RES_CLEAR(uint32_t output) {
    return 2u << (2 * output);
}

constexpr uint32_t LPC_SCT_BASE = 0x50004000;
#define LPC_SCT LPC_BLOCK(LPC_SCT_TypeDef, LPC_SCT_BASE)

// ---- I2C ----------------------------------------------------------------------------------------

struct LPC_I2C_TypeDef {
    IoReg CFG;      // master, slave and monitor enables, time-out enable
    IoReg STAT;     // master, slave and monitor states; some flags clear on writing 1
    IoReg INTENSET; // interrupt enables: reads the enables, writing 1 sets
    IoReg INTENCLR; // writing 1 clears an interrupt enable
    IoReg TIMEOUT;  // time-out after (bits 15:4 + 1) * 16 function clocks
    IoReg DIV;      // function clock = system clock / (DIV + 1)
    IoReg INTSTAT;  // the status flags whose interrupt is enabled
    uint32_t RESERVED0[1];
    IoReg MSTCTL;  // master continue, start, stop: write 1 to act
    IoReg MSTTIME; // SCL low and high times in function clocks
    IoReg MSTDAT;  // byte to send (or address and direction), last byte received
    uint32_t RESERVED1[5];
    IoReg SLVCTL;    // slave continue and NACK
    IoReg SLVDAT;    // slave data
    IoReg SLVADR[4]; // slave addresses; bit 0 set disables one
    IoReg SLVQUAL0;  // mask or upper bound for SLVADR0
    uint32_t RESERVED2[9];
    IoReg MONRXDAT; // each byte seen on the bus, with start, repeated start and NACK flags
};

static_assert(offsetof(LPC_I2C_TypeDef, CFG) == 0x00);
static_assert(offsetof(LPC_I2C_TypeDef, STAT) == 0x04);
static_assert(offsetof(LPC_I2C_TypeDef, INTENSET) == 0x08);
static_assert(offsetof(LPC_I2C_TypeDef, INTENCLR) == 0x0C);
static_assert(offsetof(LPC_I2C_TypeDef, TIMEOUT) == 0x10);
static_assert(offsetof(LPC_I2C_TypeDef, DIV) == 0x14);
static_assert(offsetof(LPC_I2C_TypeDef, INTSTAT) == 0x18);
static_assert(offsetof(LPC_I2C_TypeDef, MSTCTL) == 0x20);
static_assert(offsetof(LPC_I2C_TypeDef, MSTTIME) == 0x24);
static_assert(offsetof(LPC_I2C_TypeDef, MSTDAT) == 0x28);
static_assert(offsetof(LPC_I2C_TypeDef, SLVCTL) == 0x40);
static_assert(offsetof(LPC_I2C_TypeDef, SLVDAT) == 0x44);
static_assert(offsetof(LPC_I2C_TypeDef, SLVADR) == 0x48);
static_assert(offsetof(LPC_I2C_TypeDef, SLVQUAL0) == 0x58);
static_assert(offsetof(LPC_I2C_TypeDef, MONRXDAT) == 0x80);

constexpr uint32_t I2C_CFG_MSTEN = 1u << 0;
constexpr uint32_t I2C_CFG_TIMEOUTEN = 1u << 3; // 0 resets the time-out and clears its flags
// STAT flags and fields of the master and the time-out.
constexpr uint32_t I2C_STAT_MSTPENDING = 1u << 0; // idle, or waiting for software
constexpr uint32_t I2C_STAT_MSTSTATE_SHIFT = 1;
constexpr uint32_t I2C_STAT_MSTSTATE_MASK = 0x7;
constexpr uint32_t I2C_STAT_MSTARBLOSS = 1u << 4;
constexpr uint32_t I2C_STAT_MSTSTSTPERR = 1u << 6;
constexpr uint32_t I2C_STAT_EVENTTIMEOUT = 1u << 24; // no bus event for longer than TIMEOUT
constexpr uint32_t I2C_STAT_SCLTIMEOUT = 1u << 25;   // SCL low for longer than TIMEOUT
// MSTSTATE values.
constexpr uint32_t I2C_MSTSTATE_IDLE = 0;
constexpr uint32_t I2C_MSTSTATE_RECEIVE_READY = 1;  // address with read acknowledged, or a byte in
constexpr uint32_t I2C_MSTSTATE_TRANSMIT_READY = 2; // address with write or a byte acknowledged
constexpr uint32_t I2C_MSTSTATE_NACK_ADDRESS = 3;
constexpr uint32_t I2C_MSTSTATE_NACK_DATA = 4;
// MSTCTL actions. A received byte is acknowledged by MSTCONTINUE, not by MSTSTOP or MSTSTART.
constexpr uint32_t I2C_MSTCTL_MSTCONTINUE = 1u << 0;
constexpr uint32_t I2C_MSTCTL_MSTSTART = 1u << 1; // address and direction from MSTDAT
constexpr uint32_t I2C_MSTCTL_MSTSTOP = 1u << 2;
// MSTTIME: SCL low and high for 2 + the field function clocks each, 0 to 7.
constexpr uint32_t I2C_MSTTIME_MSTSCLHIGH_SHIFT = 4;

constexpr uint32_t LPC_I2C_BASE = 0x40050000;
#define LPC_I2C LPC_BLOCK(LPC_I2C_TypeDef, LPC_I2C_BASE)

// ---- Analog comparator --------------------------------------------------------------------------

struct LPC_CMP_TypeDef {
    IoReg CTRL;
    IoReg LAD; // the voltage ladder
};

static_assert(offsetof(LPC_CMP_TypeDef, CTRL) == 0x00);
static_assert(offsetof(LPC_CMP_TypeDef, LAD) == 0x04);

// CTRL. The inputs (COMP_VP_SEL +, COMP_VM_SEL -) take a CMP_INPUT_* code each.
constexpr uint32_t CMP_CTRL_EDGESEL_SHIFT = 3; // 0 falling, 1 rising, 2 both edges
constexpr uint32_t CMP_CTRL_COMPSA = 1u << 6;  // output synchronised to the bus clock
constexpr uint32_t CMP_CTRL_VP_SEL_SHIFT = 8;
constexpr uint32_t CMP_CTRL_VM_SEL_SHIFT = 11;
constexpr uint32_t CMP_CTRL_EDGECLR = 1u << 20; // 1 then 0 clears COMPEDGE
constexpr uint32_t CMP_CTRL_COMPSTAT = 1u << 21;
constexpr uint32_t CMP_CTRL_COMPEDGE = 1u << 23;
constexpr uint32_t CMP_CTRL_HYS_SHIFT = 25; // 0 none, 1 5 mV, 2 10 mV, 3 20 mV
constexpr uint32_t CMP_CTRL_WRITABLE = 3u << CMP_CTRL_EDGESEL_SHIFT | CMP_CTRL_COMPSA |
                                       7u << CMP_CTRL_VP_SEL_SHIFT | 7u << CMP_CTRL_VM_SEL_SHIFT |
                                       CMP_CTRL_EDGECLR | 3u << CMP_CTRL_HYS_SHIFT;
constexpr uint32_t CMP_INPUT_LADDER = 0;
constexpr uint32_t CMP_INPUT_I1 = 1; // ACMP_I1, PIO0_0
constexpr uint32_t CMP_INPUT_I2 = 2; // ACMP_I2, PIO0_1
constexpr uint32_t CMP_INPUT_BANDGAP = 6;
// LAD: LADSEL steps of the reference (VDD, or VDDCMP with LADREF) over 31.
constexpr uint32_t CMP_LAD_LADEN = 1u << 0;
constexpr uint32_t CMP_LAD_LADSEL_SHIFT = 1;
constexpr uint32_t CMP_LAD_LADSEL_MASK = 0x1F;
constexpr uint32_t CMP_LAD_LADREF = 1u << 6;

constexpr uint32_t LPC_CMP_BASE = 0x40024000;
#define LPC_CMP LPC_BLOCK(LPC_CMP_TypeDef, LPC_CMP_BASE)
