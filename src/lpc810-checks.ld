/* Invariants of every image. */
ASSERT(ADDR(.data) == ORIGIN(RAM), "the data section must start SRAM")
ASSERT(LOADADDR(.data) == _etext,
       "the data image must lie word-aligned directly behind the code and constants")
ASSERT(LOADADDR(.data) + SIZEOF(.data) <= ORIGIN(FLASH) + LENGTH(FLASH),
       "the image does not fit the 4 KB flash")
ASSERT(SIZEOF(.init_array) == 0,
       "a C++ object with a run-time constructor: the start-up runs no constructors; make it constexpr or set it up in main")
