# The board behind the page (serve --gdb) under GDB: held at its first instruction until the
# debugger continues; registers at main; each continue runs it at the page's speed to the LED's
# next change; Ctrl-C (SIGINT to GDB half a second into a continue) halts it below main (in the
# delay loop or the timer's interrupt), a fraction of a second into the run, where flat out it
# would be minutes.
break main
continue
info registers pc sp
break gpioSetValue
continue
continue
delete
shell (sleep 0.5; kill -INT $PPID) &
continue
bt
monitor cycles
detach
