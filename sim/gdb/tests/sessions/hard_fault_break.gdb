# A breakpoint on the handler: the stop is there, the faulting PC on the stack.
break HardFault_Handler
continue
info symbol *(unsigned int *)($sp + 24)
kill
