// Sleeps until the comparator sees ACMP_I2 (PIO0_1) rise through the ladder's middle step, says
// so, then powers the comparator down and sleeps with nothing left that could wake it.
#include "LPC8xx.h"
#include "acmp.h"
#include "serial_start.h"
#include "uart.h"

namespace {
volatile uint32_t edges;
}

extern "C" void CMP_IRQHandler(void) {
    acmpClearEdge();
    edges = edges + 1;
}

int main(void) {
    serialStart();
    acmpInit(ACMP_I2, 15, ACMP_HYSTERESIS_NONE, ACMP_EDGE_RISING);
    acmpEnableInterrupt();
    while (edges == 0)
        __asm__ volatile("wfi");
    uart0SendChar('!');
    SET_BITS(LPC_SYSCON->PDRUNCFG, PDRUNCFG_ACMP);
    for (;;)
        __asm__ volatile("wfi");
}
