/* The LPC810: 4 KB of flash at 0, 1 KB of SRAM at 0x10000000. */
MEMORY {
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 4K
    sram (rwx) : ORIGIN = 0x10000000, LENGTH = 1K
}
INCLUDE workload.ld
