@ The end on the LPC810: asleep with interrupts masked and none enabled, which ends the run of
@ lpc810-sim by itself.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .text
    .global finish
    .thumb_func
finish:
    cpsid i
1:  wfi
    b 1b
