@ A firmware that faults at once: its first load is from an address where the LPC810 has
@ nothing, a bus error that the core takes as HardFault.

    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .text
vectors:
    .word 0x10000400            @ initial SP
    .word reset                 @ Reset
    .word HardFault_Handler     @ NMI
    .word HardFault_Handler     @ HardFault
    .fill 12, 4, 0

    .type reset, %function
    .thumb_func
reset:
    ldr r0, =0x20000000
fault_here:
    ldr r1, [r0]
    b .

    .global HardFault_Handler
    .type HardFault_Handler, %function
    .thumb_func
HardFault_Handler:
    b .
    .ltorg
