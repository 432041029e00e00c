// Millisecond tick from MRT channel 0 and a blocking delay counted in ticks.
#include "mrt.h"

#include "LPC8xx.h"

LPC_API_BEGIN

volatile uint32_t mrt_counter;

void mrtInit(uint32_t delay) {
    enableAndReset(SYSAHBCLKCTRL_MRT, PRESETCTRL_MRT);

    mrt_counter = 0;
    // The idle channel starts on the first write; the forced load restarts the same interval.
    MRT_Channel_cfg_Type &channel = LPC_MRT->Channel[0];
    channel.INTVAL = delay;
    SET_BITS(channel.INTVAL, MRT_INTVAL_LOAD);
    channel.CTRL = MRT_CTRL_INTEN | MRT_CTRL_MODE_REPEAT;
    NVIC_EnableIRQ(MRT_IRQn);
}

void mrtDelay(uint32_t ticks) {
    mrt_counter = 0;
    while (mrt_counter < ticks) {
    }
}

void MRT_IRQHandler(void) {
    MRT_Channel_cfg_Type &channel = LPC_MRT->Channel[0];
    if ((channel.STAT & MRT_STAT_INTFLAG) == 0)
        return;
    channel.STAT = MRT_STAT_INTFLAG;
    mrt_counter = mrt_counter + 1;
}

LPC_API_END
