# The tick counter's third change, then back: a write watchpoint stops before the write that
# made the value: at the handler's store.
watch mrt_counter
continue
continue
continue
reverse-continue
print mrt_counter
bt 1
x/i $pc
kill
