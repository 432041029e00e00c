/* Sections of a workload image in the MEMORY of the including layout. */
ENTRY(reset)
SECTIONS {
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > flash
    .bss (NOLOAD) : { *(.bss*) } > sram
    __stack_top = ORIGIN(sram) + LENGTH(sram);
}
