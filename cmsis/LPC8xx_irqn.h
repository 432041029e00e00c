#pragma once

// Device interrupt numbers of the LPC81x: entry 16 + n of the vector table, bit n of the NVIC
// registers. The numbers missing here are reserved.
enum IRQn_Type {
    SPI0_IRQn = 0,
    SPI1_IRQn = 1,
    UART0_IRQn = 3,
    UART1_IRQn = 4,
    UART2_IRQn = 5,
    I2C_IRQn = 8,
    SCT_IRQn = 9,
    MRT_IRQn = 10,
    CMP_IRQn = 11,
    WDT_IRQn = 12,
    BOD_IRQn = 13,
    WKT_IRQn = 15,
    PININT0_IRQn = 24,
    PININT1_IRQn = 25,
    PININT2_IRQn = 26,
    PININT3_IRQn = 27,
    PININT4_IRQn = 28,
    PININT5_IRQn = 29,
    PININT6_IRQn = 30,
    PININT7_IRQn = 31,
};
