#pragma once

// The pieces from which each start-up builds its default handlers. Every default is weak: a
// module that defines a function of the same name takes its vector table entry at link time.
#include "startup_lpc8xx.h"

[[noreturn]] inline void loopForever() {
    for (;;) {
        __asm__ volatile("");
    }
}

// A default with a loop of its own.
#define WEAK_LOOP(name)                                                                            \
    __attribute__((weak)) void name(void) {                                                        \
        loopForever();                                                                             \
    }

// A default that shares the loop of IntDefaultHandler, defined in the same source.
#define WEAK_DEFAULT(name) void name(void) __attribute__((weak, alias("IntDefaultHandler")))

// In every start-up the device interrupts share IntDefaultHandler's loop.
#define WEAK_DEVICE_DEFAULT(number, name) WEAK_DEFAULT(name##_IRQHandler);
#define DEVICE_DEFAULT_HANDLERS LPC810_DEVICE_IRQS(WEAK_DEVICE_DEFAULT, LPC810_SKIP_RESERVED)
