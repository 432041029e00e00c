# The image told to map SRAM into the vector table area, then run to the bus-stall write: the
# debugger reads the MRT vector at 0x68 from the SRAM copy, the handler that ran is the SRAM
# one, and stepping over the write of INTVAL takes the store's 2 cycles and the 1000 of the
# stall.
# The word is in flash, which the memory map has GDB write only in a load: flash as plain
# memory here, as the simulator allows.
delete mem 0
mem 0 0x1000 rw
set {int}&map = 1
break stall
continue
print *(unsigned *)0x68 == ((unsigned)&sram_handler | 1)
print *(unsigned *)0x10000100
monitor cycles
stepi
monitor cycles
print/x *(unsigned *)0x4000401C
kill
