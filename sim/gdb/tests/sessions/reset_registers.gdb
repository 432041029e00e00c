# After a reset GDB shows the chip at its first instruction, with the stack pointer reloaded
# from the vector table, not the registers of the last stop.
break mrtDelay
continue
monitor reset
info registers pc sp
continue
reset
bt
kill
