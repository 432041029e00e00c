# The debugger goes away without detaching or killing: the run ends there, cleanly.
break main
continue
disconnect
