# The button example uses neither UART0 nor gpioGetPinValue nor SystemCoreClock: the linker
# dropped them, and GDB must not find them at address 0, where the vector table is.
info functions uart0
print SystemCoreClock
break main
continue
# An error ends the script: the calls come last, one each.
print gpioGetPinValue(0, 2)
