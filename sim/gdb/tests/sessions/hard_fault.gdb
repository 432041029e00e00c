# A load from an address with nothing behind it: the debugger stops the chip as it takes
# HardFault, with the faulting PC on the stack and in the console message. Continued, the
# handler's loop on the spot, which ends a run without a debugger, stops the target instead.
continue
info symbol *(unsigned int *)($sp + 24)
printf "HardFault taken; the faulting instruction is at 0x%08X\n", (unsigned int)&fault_here
continue
print $pc == HardFault_Handler
kill
