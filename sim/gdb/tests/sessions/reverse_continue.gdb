# The delay's third call, then on to its fifth and back to the third: as the forward run had it
# there. On to the seventh, the greetings shown once each (the third cut by the kill).
break mrtDelay
continue
continue
continue
board
monitor cycles
continue
continue
reverse-continue
reverse-continue
board
monitor cycles
continue
continue
continue
continue
kill
