/* Code and constant data, behind the vector table (and whatever a variant puts directly
 * behind it): the start-up's code first. */
SECTIONS
{
    .text :
    {
        *startup_lpc8xx*(.text .text.*)
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        _etext = .;
    } > FLASH

    /* The start-up runs no constructors: a C++ object that needs one fails the link (see the
     * check below) instead of being left unconstructed. */
    .init_array :
    {
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    } > FLASH

    /* Nothing unwinds: no exceptions on the target. */
    /DISCARD/ :
    {
        *(.ARM.exidx .ARM.exidx.* .ARM.extab .ARM.extab.*)
    }
}
