# movs (1 cycle), ldr from the literal pool (2), str to SRAM (2).
break mrtDelay
continue
monitor cycles
stepi 3
monitor cycles
kill
