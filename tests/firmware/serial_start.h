#pragma once

// UART0 on the board's pins at 115200 baud, and a first line sent.
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

inline void serialStart() {
    SystemCoreClockUpdate();
    uart0Init(115200);
    pinsUart0(4, 0);
    printf("start\n");
}
