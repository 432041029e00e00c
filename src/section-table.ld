/* Section-table start-up: the reset handler walks a table of data sections and one of bss
 * sections, generated here and placed directly behind the vector table. */
INCLUDE lpc810-memory.ld
INCLUDE lpc810-vectors.ld

SECTIONS
{
    .section_tables :
    {
        __data_section_table = .;
        LONG(LOADADDR(.data)) LONG(ADDR(.data)) LONG(SIZEOF(.data))
        __data_section_table_end = .;
        __bss_section_table = .;
        LONG(ADDR(.bss)) LONG(SIZEOF(.bss))
        __bss_section_table_end = .;
    } > FLASH
}

INCLUDE lpc810-code.ld
INCLUDE lpc810-ram.ld
INCLUDE lpc810-checks.ld

ASSERT(__data_section_table == ADDR(.vectors) + SIZEOF(.vectors),
       "the section tables must follow the vector table")
ASSERT(__bss_section_table == __data_section_table_end,
       "the bss table must follow the data table")
