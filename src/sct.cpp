// The SCT as a unified counter. PWM: the counter runs from 0 to its limit MATCH0 = period - 1;
// event 0 at 0 (MATCH2) sets CTOUT_0, event 1 at MATCH1 = the high time clears it, and with
// both at once RES clears. The high time reaches MATCH1 through MATCHREL1 as the counter turns
// at the limit, before the next period's first tick. Capture: in state 0, event 0 (CTIN_0 rising)
// captures into CAP0 and moves to state 1; there event 1 (CTIN_0 falling) captures into CAP1 and
// halts the counter.
#include "sct.h"

#include "LPC8xx.h"
#include "divide.h"
#include "system_LPC8xx.h"

namespace {

uint32_t period_ = 0; // of the running PWM, in cycles

void resetSct() {
    enableAndReset(SYSAHBCLKCTRL_SCT | SYSAHBCLKCTRL_SWM, PRESETCTRL_SCT);
}

// The counter ticks every cycle, so MATCH1 is the high time in cycles; from the period on it is
// never met and the output stays high.
uint32_t clearMatch(uint32_t high) {
    return high < period_ ? high : period_;
}

} // namespace

LPC_API_BEGIN

uint32_t sctPwmInit(uint32_t pin, uint32_t rate) {
    resetSct();
    LPC_SWM->PINASSIGN6 = pinassignWith(LPC_SWM->PINASSIGN6, PINASSIGN6_CTOUT_0_SHIFT, pin);
    uint32_t period = divideOrZero(SystemCoreClock, rate);
    period_ = period < 2 ? 2 : period;
    LPC_SCT->CONFIG = SCT_CONFIG_UNIFY | SCT_CONFIG_AUTOLIMIT_L;
    LPC_SCT->MATCH[0] = period_ - 1;
    LPC_SCT->MATCHREL[0] = period_ - 1;
    LPC_SCT->MATCH[1] = clearMatch(0);
    LPC_SCT->MATCHREL[1] = clearMatch(0);
    // MATCH2 and MATCHREL2 stay at their reset value 0.
    LPC_SCT->EV[0].STATE = 1;
    LPC_SCT->EV[0].CTRL = SCT_EV_CTRL_COMBMODE_MATCH | 2;
    LPC_SCT->EV[1].STATE = 1;
    LPC_SCT->EV[1].CTRL = SCT_EV_CTRL_COMBMODE_MATCH | 1;
    LPC_SCT->OUT[0].SET = 1u << 0;
    LPC_SCT->OUT[0].CLR = 1u << 1;
    LPC_SCT->RES = SCT_RES_CLEAR(0);
    LPC_SCT->CTRL = 0; // runs
    return period_;
}

void sctPwmSetHigh(uint32_t cycles) {
    LPC_SCT->MATCHREL[1] = clearMatch(cycles);
}

void sctCaptureInit(uint32_t pin) {
    resetSct();
    LPC_SWM->PINASSIGN5 = pinassignWith(LPC_SWM->PINASSIGN5, PINASSIGN5_CTIN_0_SHIFT, pin);
    LPC_SCT->CONFIG = LPC_SCT->CONFIG | SCT_CONFIG_UNIFY; // the input synchronisers kept on
    LPC_SCT->REGMODE = (1u << 0) | (1u << 1);
    LPC_SCT->MATCHREL[0] = 1u << 0; // CAPCTRL0: event 0
    LPC_SCT->MATCHREL[1] = 1u << 1; // CAPCTRL1: event 1
    constexpr uint32_t input0 = 0u << SCT_EV_CTRL_IOSEL_SHIFT;
    LPC_SCT->EV[0].STATE = 1u << 0;
    LPC_SCT->EV[0].CTRL = SCT_EV_CTRL_COMBMODE_IO | SCT_EV_CTRL_IOCOND_RISE | input0 |
                          SCT_EV_CTRL_STATELD | 1u << SCT_EV_CTRL_STATEV_SHIFT;
    LPC_SCT->EV[1].STATE = 1u << 1;
    LPC_SCT->EV[1].CTRL = SCT_EV_CTRL_COMBMODE_IO | SCT_EV_CTRL_IOCOND_FALL | input0 |
                          SCT_EV_CTRL_STATELD | 0u << SCT_EV_CTRL_STATEV_SHIFT;
    LPC_SCT->HALT = 1u << 1;
    LPC_SCT->CTRL = 0;
}

bool sctCaptureRead(uint32_t *cycles) {
    if ((LPC_SCT->CTRL & SCT_CTRL_HALT_L) == 0)
        return false;
    const uint32_t rise = LPC_SCT->MATCH[0]; // CAP0
    const uint32_t fall = LPC_SCT->MATCH[1]; // CAP1
    *cycles = fall - rise;
    LPC_SCT->EVFLAG = 0x3F;
    LPC_SCT->CTRL = SCT_CTRL_CLRCTR_L; // runs again from 0, in state 0
    return true;
}

LPC_API_END
