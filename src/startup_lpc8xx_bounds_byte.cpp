// Start-up by section bounds, a byte at a time: the reset handler copies the data image and
// zeroes the bss between the start and end addresses that the linker script defines, then runs
// the clock setup and main. One loop, IntDefaultHandler's, serves every core exception and every
// device interrupt.
#include "main.h"
#include "startup_lpc8xx.h"
#include "startup_lpc8xx_defaults.h"
#include "startup_lpc8xx_ram.h"
#include "system_LPC8xx.h"

LPC_API_BEGIN

void IntDefaultHandler(void) {
    loopForever();
}

WEAK_DEFAULT(NMI_Handler);
WEAK_DEFAULT(HardFault_Handler);
WEAK_DEFAULT(SVCall_Handler);
WEAK_DEFAULT(PendSV_Handler);
WEAK_DEFAULT(SysTick_Handler);
DEVICE_DEFAULT_HANDLERS

void ResetISR(void) {
    initRamBetweenBounds<unsigned char>();
    SystemInit();
    main();
}

LPC_API_END
