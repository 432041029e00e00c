"""A debugger's peripheral view over lpc810-sim --gdb, in GDB's Python: the register description
read as cortex-debug reads it (peripherals at their base, registers at their offsets, dim lists
unrolled), every block clocked and out of reset through the registers it names, then every
register read through the GDB server and held against its reset value. The chip stands at its
first instruction. The GPIO registers that read the pads see the six pads high, as their pull-ups
hold them.

Environment: LPC810_SVD, the file the build wrote.
"""

import os
import xml.etree.ElementTree as ET

import gdb

# GPIO's pad-reading registers with the pads high.
PADS_HIGH = {**{"GPIO.B%d" % n: 1 for n in range(6)},
             **{"GPIO.W%d" % n: 0xFFFFFFFF for n in range(6)},
             "GPIO.PIN0": 0x3F, "GPIO.MPIN0": 0x3F}
OPENED = ("SYSCON.SYSAHBCLKCTRL", "SYSCON.PRESETCTRL")


def number(element, tag, default=None):
    found = element.find(tag)
    return default if found is None else int(found.text, 0)


def registers(path):
    """{"BLOCK.NAME": (address, bits, reset)} for every register the file describes."""
    out = {}
    for p in ET.parse(path).getroot().iter("peripheral"):
        base = number(p, "baseAddress")
        for r in p.iter("register"):
            name = r.find("name").text
            dim, step = number(r, "dim", 1), number(r, "dimIncrement", 0)
            bits = number(r, "size", 32)
            reset = number(r, "resetValue", 0) & number(r, "resetMask", 0xFFFFFFFF)
            for i in range(dim):
                full = p.find("name").text + "." + (name.replace("%s", str(i)) if dim > 1 else name)
                out[full] = (base + number(r, "addressOffset") + i * step, bits, reset)
    return out


def read(address, bits):
    data = gdb.selected_inferior().read_memory(address, bits // 8)
    return int.from_bytes(bytes(data), "little")


described = registers(os.environ["LPC810_SVD"])
for name in OPENED:
    gdb.execute("set var *(unsigned *)0x%x = 0xffffffff" % described[name][0])
differing = 0
for name, (address, bits, reset) in described.items():
    if name in OPENED:
        continue
    value = read(address, bits)
    if value != PADS_HIGH.get(name, reset):
        differing += 1
        print("differs: %s at 0x%08x reads 0x%x, reset value 0x%x" % (name, address, value, reset))
print("registers read: %d, differing: %d" % (len(described) - len(OPENED), differing))
