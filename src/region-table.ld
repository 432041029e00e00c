/* Region-table start-up: the run-time start copies the data image to the start of SRAM and
 * zeroes the 512-byte stack area directly above it. There is no bss: zero-initialised data
 * goes first into the data section and gets its zeros by the copy. Nothing is placed at or
 * above the stack top. */
INCLUDE lpc810-memory.ld
INCLUDE lpc810-vectors.ld
INCLUDE lpc810-code.ld

SECTIONS
{
    .data : ALIGN(4)
    {
        _data = .;
        KEEP(*(.data.region_start))
        *(.bss .bss.*)
        *(.data .data.*)
        . = ALIGN(4);
        _edata = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);
    _data_size = SIZEOF(.data);

    .stack (NOLOAD) : AT(ADDR(.stack)) ALIGN(8)
    {
        _stack = .;
        . += 512;
        _estack = .;
    } > RAM
    _stack_size = SIZEOF(.stack);
    _vStackTop = _estack;
}

INCLUDE lpc810-checks.ld

ASSERT(_stack == _edata, "the stack area must follow the data directly")
ASSERT(_estack <= ORIGIN(RAM) + LENGTH(RAM),
       "the data and the 512-byte stack area do not fit the 1 KB SRAM")
