@ The vector table and reset of every workload image: run `work`, then `finish`, which the
@ target's end file provides. The link layout gives __stack_top and `iterations`.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .vectors, "a"
    .word __stack_top
    .word reset
    .rept 46
    .word hang
    .endr

    .text
    .thumb_func
hang:
    b hang

    .global reset
    .thumb_func
reset:
    bl work
    b finish
