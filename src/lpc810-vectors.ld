/* The vector table, first in flash: 48 words, the initial stack pointer and 47 handlers. */
ENTRY(ResetISR)

SECTIONS
{
    .vectors :
    {
        KEEP(*(.isr_vector))
    } > FLASH
}

ASSERT(ADDR(.vectors) == ORIGIN(FLASH), "the vector table must start flash")
ASSERT(SIZEOF(.vectors) == 48 * 4, "the vector table must be 48 words")
