@ The vector table and reset of every workload image: run `work`, then `finish` with its result
@ in r0, which the target's end file provides. The link layout gives __stack_top and
@ `iterations`. A workload may define SysTick_Handler; every other vector hangs.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .vectors, "a"
    .word __stack_top
    .word reset
    .rept 13
    .word hang
    .endr
    .word SysTick_Handler
    .rept 32
    .word hang
    .endr

    .text
    .thumb_func
hang:
    b hang

    .weak SysTick_Handler
    .thumb_set SysTick_Handler, hang

    .global reset
    .thumb_func
reset:
    bl work
    b finish
