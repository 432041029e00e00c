# A load from an address with nothing behind it: the debugger stops the chip as it takes
# HardFault, with the faulting PC on the stack.
continue
info symbol *(unsigned int *)($sp + 24)
kill
