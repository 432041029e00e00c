# `board`: the registers, a digest of SRAM and some blocks' registers, one line each, so that a
# session can show the board at two moments for the checks to compare.
python
import hashlib


class Board(gdb.Command):
    """The board's state as lines to compare."""

    REGISTERS = ["r%d" % n for n in range(13)] + [
        "sp", "lr", "pc", "xpsr", "msp", "psp", "primask", "control"]
    # MRT channel 0, USART0's CFG and STAT, GPIO's PIN0, SYSCON's SYSPLLCTRL and MAINCLKSEL,
    # SysTick's CVR.
    BLOCKS = [0x40004000, 0x40004004, 0x40004008, 0x4000400C, 0x40064000, 0x40064008,
              0xA0002100, 0x40048008, 0x40048070, 0xE000E018]

    def __init__(self):
        super().__init__("board", gdb.COMMAND_USER)

    def invoke(self, arg, from_tty):
        inferior = gdb.selected_inferior()
        frame = gdb.selected_frame()
        print("registers: " + " ".join(
            "%s=%x" % (r, int(frame.read_register(r)) & 0xFFFFFFFF) for r in self.REGISTERS))
        sram = bytes(inferior.read_memory(0x10000000, 1024))
        print("sram: " + hashlib.sha1(sram).hexdigest())
        print("blocks: " + " ".join(
            "%08x" % int.from_bytes(bytes(inferior.read_memory(a, 4)), "little")
            for a in self.BLOCKS))


Board()
end
