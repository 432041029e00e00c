/* LPC810 memory: 4 KB flash, 1 KB SRAM.
 *
 * The images' linker scripts are split: this file holds the chip's memory, lpc810-vectors.ld,
 * lpc810-code.ld and lpc810-ram.ld the placement that all start-up variants share, and
 * lpc810-checks.ld the invariants; each variant's script (section-table.ld, bounds-word.ld,
 * bounds-byte.ld, region-table.ld) includes them and adds only what differs.
 *
 * Symbols shared with the code: _vStackTop and the __data/__bss_section_table bounds keep the
 * start-up's names; the bounds of a section are _<section> (first byte) and _e<section> (one
 * past the last), _<section>_load its load address in flash and _<section>_size its length.
 * A stack reservation is NOLOAD with its load address its own, so no tool counts it as flash.
 */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 4K
    RAM   (rwx) : ORIGIN = 0x10000000, LENGTH = 1K
}
