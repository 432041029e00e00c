# Under target extended-remote, run and starti reset the chip, and GDB reads the registers of
# the new start: run reaches the breakpoint at the same cycle as the first time, starti stops at
# the first instruction. kill leaves the chip to the next run.
break mrtDelay
continue
monitor cycles
run
monitor cycles
starti
info registers pc sp
kill
starti
info registers pc
