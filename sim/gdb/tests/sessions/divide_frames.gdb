# Into the division routine and out again: its call-frame information names the caller.
break divideOrZero
continue
step
bt
finish
kill
