# GDB commands for a session with lpc810-sim --gdb:
#   gdb-multiarch -x sim/gdb/lpc810-sim.gdb IMAGE.elf -ex "target remote :3333"
# GDB keeps the registers it read at the last stop, and the protocol gives a server no way to
# tell it that a monitor command changed them (monitor reset puts the chip back at its first
# instruction): it reads them again after each.
define hookpost-monitor
  maintenance flush register-cache
end

define reset
  monitor reset
  frame
end
document reset
Reset the chip, held at its first instruction, and show where it stands.
end

define writable-flash
  delete mem 0
  mem 0 0x1000 rw
end
document writable-flash
Let GDB write flash as it writes SRAM (set var on a constant, patching code), which the simulator
allows and a chip does not. Without it the memory map has GDB write flash only in a load.
end
