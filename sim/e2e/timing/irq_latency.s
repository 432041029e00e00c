@ A device interrupt's latency under IRQLATENCY: the word `latency` is written to SYSCON
@ IRQLATENCY (0xFFFFFFFF: left at its reset value), then MRT channel 0 raises its interrupt
@ once, 1000 cycles on, while the core runs single-cycle NOPs, so that the request comes at an
@ instruction boundary. `mrt_handler` is the handler's first instruction.
    .include "clock30.inc"

    .equ MRT,         0x40004000
    .equ ISER,        0xE000E100

    vectors mrt=mrt_handler

    .global reset
    .thumb_func
reset:
    clock30
    ldr r0, =latency
    ldr r1, [r0]
    adds r2, r1, #1
    beq 1f
    ldr r0, =SYSCON + 0x170
    str r1, [r0]                        @ IRQLATENCY
1:  ldr r0, =SYSCON + 0x80
    ldr r1, [r0]
    ldr r2, =0x400
    orrs r1, r2
    str r1, [r0]                        @ SYSAHBCLKCTRL: MRT clocked
    ldr r0, =ISER
    str r2, [r0]                        @ IRQ 10 enabled
    ldr r0, =MRT
    movs r1, #3
    str r1, [r0, #8]                    @ CTRL0: interrupt enabled, one-shot
    ldr r1, =0x80000000 + 1000
    str r1, [r0]                        @ INTVAL0: 1000 cycles, loaded now
    b nops
    .ltorg
nops:
    .rept 1200
    nop
    .endr
    b .

    .global mrt_handler
    .thumb_func
mrt_handler:
    b mrt_handler

    .balign 4
    .global flashtim
flashtim:
    .word 0xFFFFFFFF
    .global latency
latency:
    .word 0xFFFFFFFF
