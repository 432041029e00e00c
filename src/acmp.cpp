// Analog comparator: an input pin on the + side, the voltage ladder of VDD on the - side.
#include "acmp.h"

#include "LPC8xx.h"

namespace {

uint32_t ladder(uint32_t step) {
    return CMP_LAD_LADEN | (step & CMP_LAD_LADSEL_MASK) << CMP_LAD_LADSEL_SHIFT;
}

// EDGECLR's 1 then 0, the rest of CTRL as `ctrl` has it.
void clearEdge(uint32_t ctrl) {
    ctrl &= CMP_CTRL_WRITABLE & ~CMP_CTRL_EDGECLR;
    LPC_CMP->CTRL = ctrl | CMP_CTRL_EDGECLR;
    LPC_CMP->CTRL = ctrl;
}

} // namespace

LPC_API_BEGIN

void acmpInit(uint32_t input, uint32_t step, uint32_t hysteresis, uint32_t edges) {
    CLEAR_BITS(LPC_SYSCON->PDRUNCFG, PDRUNCFG_ACMP);
    enableAndReset(SYSAHBCLKCTRL_ACMP | SYSAHBCLKCTRL_SWM, PRESETCTRL_ACMP);
    CLEAR_BITS(LPC_SWM->PINENABLE0, input == ACMP_I1 ? PINENABLE0_ACMP_I1 : PINENABLE0_ACMP_I2);
    LPC_CMP->LAD = ladder(step);
    clearEdge((input & 7) << CMP_CTRL_VP_SEL_SHIFT | CMP_INPUT_LADDER << CMP_CTRL_VM_SEL_SHIFT |
              (hysteresis & 3) << CMP_CTRL_HYS_SHIFT | (edges & 3) << CMP_CTRL_EDGESEL_SHIFT);
}

void acmpSetLadder(uint32_t step) {
    LPC_CMP->LAD = ladder(step);
}

uint32_t acmpOutput(void) {
    return (LPC_CMP->CTRL & CMP_CTRL_COMPSTAT) != 0;
}

uint32_t acmpEdge(void) {
    return (LPC_CMP->CTRL & CMP_CTRL_COMPEDGE) != 0;
}

void acmpClearEdge(void) {
    clearEdge(LPC_CMP->CTRL);
}

void acmpEnableInterrupt(void) {
    NVIC_EnableIRQ(CMP_IRQn);
}

LPC_API_END
