// Start-up with the region-table run-time: the reset handler runs the clock setup first, then
// enters the run-time start (region_start.S), which sets the stack pointer, initialises RAM from
// its region table and enters main. SystemInit touches no static variable, so it can run before
// RAM is initialised. NMI shares the device interrupts' loop, IntDefaultHandler's; the other core
// exceptions have a loop each.
#include "startup_lpc8xx.h"
#include "startup_lpc8xx_defaults.h"
#include "system_LPC8xx.h"

extern "C" [[noreturn]] void __main(void);

LPC_API_BEGIN

void IntDefaultHandler(void) {
    loopForever();
}

WEAK_DEFAULT(NMI_Handler);
WEAK_LOOP(HardFault_Handler)
WEAK_LOOP(SVCall_Handler)
WEAK_LOOP(PendSV_Handler)
WEAK_LOOP(SysTick_Handler)
DEVICE_DEFAULT_HANDLERS

void ResetISR(void) {
    SystemInit();
    __main();
}

LPC_API_END
