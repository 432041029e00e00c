# At the first instruction nothing is behind; later the history reaches back to it, and goto
# takes the board to a cycle and a time, back and forward.
reverse-stepi
monitor history
break printf
continue
delete
monitor goto 5000
maintenance flush register-cache
monitor goto 0.25s
monitor goto 0.75s
monitor goto 3ms
monitor goto soon
reverse-continue
monitor history
kill
