# The demo with the outside holding PIO0_2 low from 0.2 s: at the third mrtDelay (1 s) the
# firmware has set the pin high against it, and GPIO reads the contended pin low.
break mrtDelay
continue
continue
continue
print *(unsigned *)0xA0002200 & 4
print *(unsigned *)0xA0002100 & 4
kill
