# The first greeting, then a reset and the first greeting again: the same time since reset.
tbreak printf
continue
finish
monitor cycles
monitor reset
tbreak printf
continue
finish
monitor cycles
kill
