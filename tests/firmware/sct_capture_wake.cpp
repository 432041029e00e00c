// The SCT's unified counter free-running, event 0 on a rising edge of CTIN_0 (PIO0_1) capturing
// it into CAP0 with its interrupt on, the core sleeping between edges; `wakes` counts the
// edges, `captured` holds the last capture. Only the pad can wake it.
#include "LPC8xx.h"

namespace {

constexpr uint32_t kPin = 1;

} // namespace

volatile uint32_t wakes, captured;

extern "C" void SCT_IRQHandler(void) {
    LPC_SCT->EVFLAG = 1u << 0;
    captured = LPC_SCT->MATCH[0];
    wakes = wakes + 1;
}

int main(void) {
    enableAndReset(SYSAHBCLKCTRL_SCT | SYSAHBCLKCTRL_SWM, PRESETCTRL_SCT);
    LPC_SWM->PINASSIGN5 = pinassignWith(LPC_SWM->PINASSIGN5, PINASSIGN5_CTIN_0_SHIFT, kPin);
    LPC_SCT->CONFIG = LPC_SCT->CONFIG | SCT_CONFIG_UNIFY;
    LPC_SCT->REGMODE = 1u << 0;
    LPC_SCT->MATCHREL[0] = 1u << 0; // CAPCTRL0: event 0
    LPC_SCT->EV[0].STATE = 1;
    LPC_SCT->EV[0].CTRL = SCT_EV_CTRL_COMBMODE_IO | SCT_EV_CTRL_IOCOND_RISE;
    LPC_SCT->EVEN = 1u << 0;
    NVIC_EnableIRQ(SCT_IRQn);
    LPC_SCT->CTRL = 0;
    for (;;)
        __asm__ volatile("wfi");
}
