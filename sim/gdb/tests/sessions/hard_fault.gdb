# A load from an address with nothing behind it: HardFault, with the faulting PC on the stack.
break HardFault_Handler
continue
info symbol *(unsigned int *)($sp + 24)
kill
