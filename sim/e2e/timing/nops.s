@ The LPC84x measurement, on the LPC810 at 30 MHz: a run of 64 NOPs from `nops` to `nops_end`,
@ and a word copy loop from `copy` to `copy_end` as a sample of ordinary code.
    .include "clock30.inc"

    vectors

    .global reset
    .thumb_func
reset:
    clock30
    .balign 4
    .global nops
nops:
    .rept 64
    nop
    .endr
    .global nops_end
nops_end:
    ldr r0, =0x10000000
    ldr r1, =0x10000100
    movs r2, #32
    .balign 4
    .global copy
copy:
    ldr r3, [r0]
    adds r0, #4
    str r3, [r1]
    adds r1, #4
    subs r2, #1
    bne copy
    .global copy_end
copy_end:
    b copy_end
    .ltorg

    .balign 4
    .global flashtim
flashtim:
    .word 0xFFFFFFFF
