# The MRT's interrupt on the IRQLATENCY image, with the word the image writes to IRQLATENCY
# patched through the debugger: 40 cycles, then, after a reset, 200. Everything before the
# request is the same, and both floors exceed the entry's own 17 cycles, so the handler comes
# 160 cycles later.
# The word is in flash, which the memory map has GDB write only in a load: flash as plain
# memory here, as the simulator allows.
delete mem 0
mem 0 0x1000 rw
set {int}&latency = 40
break mrt_handler
continue
monitor cycles
monitor reset
set {int}&latency = 200
continue
monitor cycles
kill
