# GDB knows flash from SRAM: it loads the image through the flash commands, which leave the boot
# ROM's checksum in the vector table, reads the peripherals, and writes flash only in a load.
info mem
load
print ((unsigned *)0)[0] + ((unsigned *)0)[1] + ((unsigned *)0)[2] + ((unsigned *)0)[3] + ((unsigned *)0)[4] + ((unsigned *)0)[5] + ((unsigned *)0)[6] + ((unsigned *)0)[7]
break main
continue
x/wx 0x40048000
# An error ends the script: this comes last.
set var *(int *)0x100 = 1
