@ Run-time start with a region table, entered from the reset handler once the clock is set up.
@ It sets the stack pointer, runs every entry of the region table and enters main. It zeroes the
@ stack it would run on, so it keeps nothing there: registers only, no calls that push.
@
@ A region is four words: source, destination, length in bytes (a multiple of 4) and the routine
@ that fills it, called with r0-r2 holding the first three. The routines leave r4-r7 alone.

    .syntax unified
    .cpu cortex-m0plus
    .thumb
    @ Call-frame information for debuggers only: nothing unwinds on the target.
    .cfi_sections .debug_frame

    .section .text.__main, "ax", %progbits
    .global __main
    .type __main, %function
    .thumb_func
__main:
    .cfi_startproc
    .cfi_undefined lr           @ the outermost frame: it never returns
    ldr r0, =_vStackTop
    mov sp, r0
    ldr r4, =__region_table
    ldr r5, =__region_table_end
1:  cmp r4, r5
    bhs 2f
    ldmia r4!, {r0, r1, r2, r3}
    blx r3
    b 1b
2:  bl main
3:  b 3b                        @ main does not return; should it, stay here
    .cfi_endproc
    .size __main, . - __main

    .section .text.region_copy, "ax", %progbits
    .type region_copy, %function
    .thumb_func
region_copy:                    @ r0 source, r1 destination, r2 length
    .cfi_startproc              @ leaves, like region_zero: the return address stays in lr
    subs r2, r2, #4
    bmi 1f
    ldr r3, [r0, r2]
    str r3, [r1, r2]
    b region_copy
1:  bx lr
    .cfi_endproc
    .size region_copy, . - region_copy

    .section .text.region_zero, "ax", %progbits
    .type region_zero, %function
    .thumb_func
region_zero:                    @ r1 destination, r2 length
    .cfi_startproc
    movs r3, #0
1:  subs r2, r2, #4
    bmi 2f
    str r3, [r1, r2]
    b 1b
2:  bx lr
    .cfi_endproc
    .size region_zero, . - region_zero

@ The data image (initial values, the tick counter's 0 included) and the stack area, both
@ bounded by the linker script.
    .section .rodata.__region_table, "a", %progbits
    .balign 4
    .global __region_table, __region_table_end
__region_table:
    .word _data_load, _data, _data_size, region_copy
    .word 0, _stack, _stack_size, region_zero
__region_table_end:

@ Opens the data section, ahead of the zero-initialised data that the linker script puts first,
@ so that the section is laid out as initialised data from its start.
    .section .data.region_start, "aw", %progbits
