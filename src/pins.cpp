/*
 * Each function clocks the switch matrix, then overwrites one whole routing register.
 */
#include "pins.h"

LPC_API_BEGIN

void pinsUart0(uint32_t txdPin, uint32_t rxdPin) {
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM);
    LPC_SWM->PINASSIGN0 = pinassign0Uart0(txdPin, rxdPin);
}

void pinsFreeSwd(void) {
    // The PINENABLE0 write takes effect only with this clock running.
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM);
    LPC_SWM->PINENABLE0 = PINENABLE0_ONLY_RESET;
}

LPC_API_END
