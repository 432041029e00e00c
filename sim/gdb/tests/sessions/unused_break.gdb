# A breakpoint on a function the linker dropped (the blink example prints, but never calls it).
break uart0Send
