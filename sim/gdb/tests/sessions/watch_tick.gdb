# The first change of the tick counter is the interrupt handler's; the backtrace runs through
# the exception frame into the interrupted delay loop and main.
break main
continue
watch mrt_counter
continue
bt
kill
