// Start-up by section bounds, a word at a time: the reset handler copies the data image and
// zeroes the bss between the start and end addresses that the linker script defines, then runs
// the clock setup and main. A loop of its own for each core exception; the device interrupts
// share IntDefaultHandler's.
#include "main.h"
#include "startup_lpc8xx.h"
#include "startup_lpc8xx_defaults.h"
#include "startup_lpc8xx_ram.h"
#include "system_LPC8xx.h"

LPC_API_BEGIN

void IntDefaultHandler(void) {
    loopForever();
}

WEAK_LOOP(NMI_Handler)
WEAK_LOOP(HardFault_Handler)
WEAK_LOOP(SVCall_Handler)
WEAK_LOOP(PendSV_Handler)
WEAK_LOOP(SysTick_Handler)
DEVICE_DEFAULT_HANDLERS

void ResetISR(void) {
    initRamBetweenBounds<unsigned int>();
    SystemInit();
    main();
}

LPC_API_END
