/* Initialised data first in SRAM, its initial values in flash directly behind the code, then
 * the zero-initialised data. The stack grows down from the top of SRAM towards them. */
_vStackTop = ORIGIN(RAM) + LENGTH(RAM);

SECTIONS
{
    .data : ALIGN(4)
    {
        _data = .;
        *(.data .data.*)
        . = ALIGN(4);
        _edata = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        _bss = .;
        *(.bss .bss.*)
        . = ALIGN(4);
        _ebss = .;
    } > RAM
}

ASSERT(_ebss <= _vStackTop, "the data and bss sections do not fit the 1 KB SRAM")
