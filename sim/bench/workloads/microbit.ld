/* QEMU's microbit (nRF51822): 256 KB of flash at 0, 16 KB of SRAM at 0x20000000. */
MEMORY {
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 256K
    sram (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
INCLUDE workload.ld
