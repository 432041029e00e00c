/* Bounds start-up, byte copy: as the word copy, a byte at a time. At least 128 bytes directly
 * above the bss are kept for the stack. */
INCLUDE lpc810-memory.ld
INCLUDE lpc810-vectors.ld
INCLUDE lpc810-code.ld
INCLUDE lpc810-ram.ld

SECTIONS
{
    .stack _ebss (NOLOAD) : AT(ADDR(.stack))
    {
        _stack = .;
        . += 128;
        _estack = .;
    } > RAM
}

INCLUDE lpc810-checks.ld

ASSERT(_estack <= _vStackTop, "data and bss leave less than 128 bytes of stack")
