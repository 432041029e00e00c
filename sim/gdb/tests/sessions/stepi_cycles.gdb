# movs (1 cycle), ldr from the literal pool (2), str to SRAM (2), and the flash's wait state
# (FLASHCFG at its reset value) twice: for the literal, and for the next word's fetch, which
# the ldr in the upper half of its word makes.
break mrtDelay
continue
monitor cycles
stepi 3
monitor cycles
kill
