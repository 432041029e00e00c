// Busy arithmetic with SysTick interrupting every 1000 core cycles; its handler counts and stirs
// a word in SRAM that the loop reads.
#include "workload.h"

namespace {
volatile uint32_t ticks, stir;

struct SysTick {
    volatile uint32_t ctrl, load, val, calib;
};
SysTick &systick = *reinterpret_cast<SysTick *>(0xE000E010);
} // namespace

extern "C" void SysTick_Handler() {
    ticks = ticks + 1;
    stir = stir * 5 + 1;
}

extern "C" uint32_t work() {
    ticks = 0;
    stir = 1;
    systick.load = 999;
    systick.val = 0;
    systick.ctrl = 7; // the core clock, the interrupt, enabled
    uint32_t a = 0x9E3779B9u, b = 0x7F4A7C15u;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        a += b ^ stir;
        b = (b << 5 | b >> 27) + a;
    }
    systick.ctrl = 0;
    return a ^ b;
}
