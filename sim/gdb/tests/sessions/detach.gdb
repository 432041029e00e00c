# Without the debugger the run goes on to its end.
break main
continue
detach
