/*
 * Gives the driver tests fixed addresses for the chip's memory-mapped registers, so that a test
 * can preload a register on the recorded bus, hold or stop at it, and write an expected trace row
 * with the same constant. The values are plain 32-bit integers rather than pointers, since the
 * host has no such registers to dereference. name() goes the other way, from an address back to
 * text, for messages about a trace.
 */
#pragma once

// Chip addresses of the registers the drivers touch, and their names for trace listings.
#include <cstdint>
#include <string>

namespace reg {

constexpr uint32_t SYSCON_PRESETCTRL = 0x40048004;
constexpr uint32_t SYSCON_SYSPLLCTRL = 0x40048008;
constexpr uint32_t SYSCON_SYSPLLSTAT = 0x4004800C;
constexpr uint32_t SYSCON_WDTOSCCTRL = 0x40048024;
constexpr uint32_t SYSCON_SYSPLLCLKSEL = 0x40048040;
constexpr uint32_t SYSCON_SYSPLLCLKUEN = 0x40048044;
constexpr uint32_t SYSCON_MAINCLKSEL = 0x40048070;
constexpr uint32_t SYSCON_MAINCLKUEN = 0x40048074;
constexpr uint32_t SYSCON_SYSAHBCLKDIV = 0x40048078;
constexpr uint32_t SYSCON_SYSAHBCLKCTRL = 0x40048080;
constexpr uint32_t SYSCON_UARTCLKDIV = 0x40048094;
constexpr uint32_t SYSCON_UARTFRGDIV = 0x400480F0;
constexpr uint32_t SYSCON_UARTFRGMULT = 0x400480F4;
constexpr uint32_t SYSCON_PDRUNCFG = 0x40048238;

// PINASSIGNn lies at the base plus 4 * n and packs four one-byte pin numbers, where 0xFF means
// unassigned; PINENABLE0 is instead active low, a 0 bit enabling the fixed function.
constexpr uint32_t SWM_PINASSIGN0 = 0x4000C000;
constexpr uint32_t SWM_PINASSIGN3 = 0x4000C00C;
constexpr uint32_t SWM_PINASSIGN4 = 0x4000C010;
constexpr uint32_t SWM_PINASSIGN5 = 0x4000C014;
constexpr uint32_t SWM_PINASSIGN6 = 0x4000C018;
constexpr uint32_t SWM_PINASSIGN7 = 0x4000C01C;
constexpr uint32_t SWM_PINASSIGN8 = 0x4000C020;
constexpr uint32_t SWM_PINENABLE0 = 0x4000C1C0;

// These offsets neither rise with the pin number nor keep an even step, so an address cannot be
// computed from the pin.
constexpr uint32_t IOCON_PIO0_5 = 0x4004400C;
constexpr uint32_t IOCON_PIO0_4 = 0x40044010;
constexpr uint32_t IOCON_PIO0_3 = 0x40044014;
constexpr uint32_t IOCON_PIO0_2 = 0x40044018;
constexpr uint32_t IOCON_PIO0_1 = 0x4004402C;
constexpr uint32_t IOCON_PIO0_0 = 0x40044044;

constexpr uint32_t GPIO_DIR0 = 0xA0002000;
constexpr uint32_t GPIO_PIN0 = 0xA0002100;
constexpr uint32_t GPIO_SET0 = 0xA0002200;
constexpr uint32_t GPIO_CLR0 = 0xA0002280;

constexpr uint32_t MRT0_INTVAL = 0x40004000;
constexpr uint32_t MRT0_CTRL = 0x40004008;
constexpr uint32_t MRT0_STAT = 0x4000400C;

constexpr uint32_t USART0_CFG = 0x40064000;
constexpr uint32_t USART0_STAT = 0x40064008;
constexpr uint32_t USART0_INTENSET = 0x4006400C;
constexpr uint32_t USART0_RXDATA = 0x40064014;
constexpr uint32_t USART0_RXDATSTAT = 0x40064018;
constexpr uint32_t USART0_TXDATA = 0x4006401C;
constexpr uint32_t USART0_BRG = 0x40064020;

constexpr uint32_t I2C_CFG = 0x40050000;
constexpr uint32_t I2C_STAT = 0x40050004;
constexpr uint32_t I2C_DIV = 0x40050014;
constexpr uint32_t I2C_MSTCTL = 0x40050020;
constexpr uint32_t I2C_MSTTIME = 0x40050024;
constexpr uint32_t I2C_MSTDAT = 0x40050028;

constexpr uint32_t SPI0_CFG = 0x40058000;
constexpr uint32_t SPI0_STAT = 0x40058008;
constexpr uint32_t SPI0_RXDAT = 0x40058014;
constexpr uint32_t SPI0_TXDATCTL = 0x40058018;
constexpr uint32_t SPI0_DIV = 0x40058024;

constexpr uint32_t CMP_CTRL = 0x40024000;
constexpr uint32_t CMP_LAD = 0x40024004;
constexpr uint32_t SCT_CONFIG = 0x50004000;
constexpr uint32_t SCT_CTRL = 0x50004004;
constexpr uint32_t SCT_HALT = 0x5000400C;
constexpr uint32_t SCT_REGMODE = 0x5000404C;
constexpr uint32_t SCT_RES = 0x50004058;
constexpr uint32_t SCT_EVFLAG = 0x500040F4;
// In capture mode the MATCH addresses read as the captured counts, and the MATCHREL addresses
// select the events that trigger a capture.
constexpr uint32_t SCT_MATCH0 = 0x50004100;
constexpr uint32_t SCT_MATCH1 = 0x50004104;
constexpr uint32_t SCT_MATCHREL0 = 0x50004200;
constexpr uint32_t SCT_MATCHREL1 = 0x50004204;
constexpr uint32_t SCT_EV0_STATE = 0x50004300;
constexpr uint32_t SCT_EV0_CTRL = 0x50004304;
constexpr uint32_t SCT_EV1_STATE = 0x50004308;
constexpr uint32_t SCT_EV1_CTRL = 0x5000430C;
constexpr uint32_t SCT_OUT0_SET = 0x50004500;
constexpr uint32_t SCT_OUT0_CLR = 0x50004504;

// In the set and clear registers a written 1 acts and a 0 changes nothing, so no read is needed
// first. IPR2 holds the priorities of interrupts 8 to 11, one byte each.
constexpr uint32_t NVIC_ISER = 0xE000E100;
constexpr uint32_t NVIC_ICER = 0xE000E180;
constexpr uint32_t NVIC_ISPR = 0xE000E200;
constexpr uint32_t NVIC_ICPR = 0xE000E280;
constexpr uint32_t NVIC_IPR2 = 0xE000E408;
constexpr uint32_t SYST_CSR = 0xE000E010;
constexpr uint32_t SYST_RVR = 0xE000E014;
constexpr uint32_t SYST_CVR = 0xE000E018;

// "SYSCON_PRESETCTRL", or the address in hex for one not listed here.
std::string name(uint32_t address);

} // namespace reg
