/* Bounds start-up, word copy: the reset handler copies and zeroes between the sections' bounds.
 * The 512 bytes below the stack top are reserved for the stack. */
INCLUDE lpc810-memory.ld
INCLUDE lpc810-vectors.ld
INCLUDE lpc810-code.ld
INCLUDE lpc810-ram.ld

SECTIONS
{
    .stack 0x10000200 (NOLOAD) : AT(ADDR(.stack))
    {
        _stack = .;
        . += 512;
        _estack = .;
    } > RAM
}

INCLUDE lpc810-checks.ld

ASSERT(_ebss <= _stack, "data and bss overlap the 512-byte stack reserved at 0x10000200")
ASSERT(_estack == _vStackTop, "the stack reservation must end at the stack top")
