# Stop at main, step over the clock update and read the clock it computed.
break main
continue
next
print SystemCoreClock
kill
