// Reports each crossing of a voltage on ACMP_I1 (PIO0_0) over the comparator's ladder at 15/31
// of VDD (1.597 V at 3.3 V), with 20 mV of hysteresis so that noise near the threshold gives one
// crossing, not a burst. The comparator's edge interrupt notes the direction and the time in
// milliseconds, counted by the MRT from its first tick (about 1.2 ms after reset); the main line
// prints "above at 0.250 s" or "below at ..." on UART0 (TXD on PIO0_4, 115200 baud) and sleeps
// between.
#include "LPC8xx.h"
#include "acmp.h"
#include "mrt.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t LADDER_STEP = 15;
constexpr uint32_t RING_SIZE = 8; // a power of two

struct Crossing {
    uint32_t ms;
    uint32_t above;
};
Crossing ring[RING_SIZE];
volatile uint32_t noted; // crossings put into the ring, written by the interrupt only

} // namespace

extern "C" void CMP_IRQHandler(void) {
    acmpClearEdge();
    Crossing &c = ring[noted & (RING_SIZE - 1)];
    c.ms = mrt_counter;
    c.above = acmpOutput();
    noted = noted + 1;
}

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    pinsUart0(4, PINASSIGN_NONE);
    mrtInit(SystemCoreClock / 1000);
    acmpInit(ACMP_I1, LADDER_STEP, ACMP_HYSTERESIS_20MV, ACMP_EDGE_BOTH);
    printf("threshold at %u/31 of VDD, input %s\n", unsigned(LADDER_STEP),
           acmpOutput() ? "above" : "below");
    acmpClearEdge();
    acmpEnableInterrupt();

    for (uint32_t printed = 0;;) {
        while (printed == noted)
            __asm__ volatile("wfi");
        const Crossing c = ring[printed & (RING_SIZE - 1)];
        ++printed;
        printf("%s at %u.%03u s\n", c.above ? "above" : "below", unsigned(c.ms / 1000),
               unsigned(c.ms % 1000));
    }
}
