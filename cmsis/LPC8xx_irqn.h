#pragma once

// The device interrupts of the LPC81x, IRQ 0 to 31 in order, one line each: INTERRUPT(number,
// name) for an interrupt, RESERVED(number) for a number the chip leaves unused. IRQ n is bit n of
// the NVIC registers and entry 16 + n of the vector table; name##_IRQn is its number and
// name##_IRQHandler its handler. The enum, the handlers' declarations and link-time defaults and
// the vector table's device entries all come from this one list.
// clang-format off
#define LPC810_DEVICE_IRQS(INTERRUPT, RESERVED) \
    INTERRUPT(0, SPI0)                          \
    INTERRUPT(1, SPI1)                          \
    RESERVED(2)                                 \
    INTERRUPT(3, UART0)                         \
    INTERRUPT(4, UART1)                         \
    INTERRUPT(5, UART2)                         \
    RESERVED(6)                                 \
    RESERVED(7)                                 \
    INTERRUPT(8, I2C)                           \
    INTERRUPT(9, SCT)                           \
    INTERRUPT(10, MRT)                          \
    INTERRUPT(11, CMP)                          \
    INTERRUPT(12, WDT)                          \
    INTERRUPT(13, BOD)                          \
    RESERVED(14)                                \
    INTERRUPT(15, WKT)                          \
    RESERVED(16)                                \
    RESERVED(17)                                \
    RESERVED(18)                                \
    RESERVED(19)                                \
    RESERVED(20)                                \
    RESERVED(21)                                \
    RESERVED(22)                                \
    RESERVED(23)                                \
    INTERRUPT(24, PININT0)                      \
    INTERRUPT(25, PININT1)                      \
    INTERRUPT(26, PININT2)                      \
    INTERRUPT(27, PININT3)                      \
    INTERRUPT(28, PININT4)                      \
    INTERRUPT(29, PININT5)                      \
    INTERRUPT(30, PININT6)                      \
    INTERRUPT(31, PININT7)
// clang-format on

// For the uses of the list that pass over the reserved numbers.
#define LPC810_SKIP_RESERVED(number)

#define LPC810_IRQN(number, name) name##_IRQn = number,
enum IRQn_Type { LPC810_DEVICE_IRQS(LPC810_IRQN, LPC810_SKIP_RESERVED) };
#undef LPC810_IRQN
