/* Invariants of every image. */
ASSERT(ADDR(.data) == ORIGIN(RAM), "the data section must start SRAM")
ASSERT(LOADADDR(.data) == _etext,
       "the data image must lie word-aligned directly behind the code and constants")
ASSERT(LOADADDR(.data) + SIZEOF(.data) <= ORIGIN(FLASH) + LENGTH(FLASH),
       "the image does not fit the 4 KB flash")
