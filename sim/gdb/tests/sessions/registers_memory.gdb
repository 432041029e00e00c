# Registers by name, SYSCON as the clock setup left it, and a variable the firmware reads: the
# delay loop ends at once when the counter is already past its ticks.
break main
continue
info registers xpsr msp primask
x/4wx 0x40048000
break mrtDelay
continue
next
set var mrt_counter = 600
finish
print mrt_counter
kill
