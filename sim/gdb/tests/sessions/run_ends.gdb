# The run's --for is over while the debugger has the chip running.
continue
