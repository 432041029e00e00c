# Registers by name, SYSCON as the clock setup left it, CPUID (a register that takes word
# accesses only), and a variable the firmware reads: the delay loop ends at once when the counter
# is already past its ticks.
break main
continue
info registers xpsr msp primask
x/4wx 0x40048000
x/1wx 0xe000ed00
break mrtDelay
continue
next
set var mrt_counter = 600
finish
print mrt_counter
kill
