# A point after the first greeting; 40 steps on and 40 back, through the MRT's interrupt: the
# board as it was, to the cycle.
break printf
continue
finish
stepi 7
board
monitor cycles
stepi 40
reverse-stepi 40
board
monitor cycles
kill
