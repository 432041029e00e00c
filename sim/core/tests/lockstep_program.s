@ A small firmware for the lockstep run when no image is built: a vector table, a tick
@ interrupt from an MRT-like timer (IRQ 10), and a main loop that computes, copies, calls,
@ polls a status bit and waits for ticks the way the firmware's delay does.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SRAM,      0x10000000
    .equ COUNTER,   0x10000000
    .equ BUFFER,    0x10000010
    .equ TIMER,     0x40004000          @ INTVAL at 0, CTRL at 8, STAT at 0x0C
    .equ UART_STAT, 0x40064008
    .equ UART_TX,   0x4006401C
    .equ GPIO_NOT,  0xA0002300
    .equ ISER,      0xE000E100

    .text
vectors:
    .word 0x10000400
    .word reset
    .word hang, hang
    .word 0, 0, 0, 0, 0, 0, 0
    .word hang, 0, 0, hang, hang
    .word hang, hang, 0, hang, hang, hang, 0, 0
    .word hang, hang, tick, hang, hang, hang, 0, hang
    .rept 16
    .word hang
    .endr

    .thumb_func
hang:
    b hang

    .global reset
    .thumb_func
reset:
    ldr r0, =SRAM                       @ zero the first 64 bytes of SRAM
    movs r1, #0
    movs r2, #16
1:  stm r0!, {r1}
    subs r2, #1
    bne 1b
    ldr r0, =ISER
    movs r1, #1
    lsls r1, r1, #10
    str r1, [r0]
    ldr r0, =TIMER
    ldr r1, =2500
    str r1, [r0]
    movs r1, #1
    str r1, [r0, #8]

main:
    bl work
    movs r0, #3
    bl delay
    ldr r0, =GPIO_NOT                   @ toggle a pin
    movs r1, #4
    str r1, [r0]
    movs r0, #'.'
    bl send
    b main

@ Mixes arithmetic, shifts, multiplies, byte and halfword accesses and block copies.
    .thumb_func
work:
    push {r4-r7, lr}
    ldr r4, =table
    ldr r5, =BUFFER
    movs r6, #0                         @ checksum
    movs r7, #24
1:  ldrb r0, [r4]
    ldrh r1, [r4, #2]
    ldr r2, [r4, #4]
    eors r6, r0
    adds r6, r6, r1
    rors r6, r7
    muls r2, r6
    sxtb r3, r2
    uxth r0, r2
    adcs r6, r3
    sbcs r6, r0
    rev r1, r6
    strh r1, [r5, #2]
    strb r6, [r5]
    movs r0, #2
    ldrsh r0, [r5, r0]
    movs r1, #1
    ldrsb r1, [r5, r1]
    bics r0, r1
    orrs r6, r0
    adds r4, #8
    subs r7, #1
    bne 1b
    ldr r4, =table                      @ copy 16 bytes into SRAM with LDM/STM
    ldr r5, =BUFFER + 8
    ldm r4!, {r0-r3}
    stm r5!, {r0-r3}
    str r6, [r5]
    pop {r4-r7, pc}

@ Waits for r0 ticks: zero the counter, poll it.
    .thumb_func
delay:
    ldr r2, =COUNTER
    movs r3, #0
    str r3, [r2]
1:  ldr r3, [r2]
    cmp r3, r0
    bcc 1b
    bx lr

@ Sends r0 once the transmitter is ready.
    .thumb_func
send:
    ldr r1, =UART_STAT
1:  ldr r2, [r1]
    lsls r2, r2, #29                    @ TXRDY is bit 2
    bpl 1b
    str r0, [r1, #UART_TX - UART_STAT]
    bx lr

@ The tick: acknowledge the timer, count.
    .thumb_func
tick:
    ldr r0, =TIMER
    movs r1, #1
    str r1, [r0, #0x0C]
    ldr r0, =COUNTER
    ldr r1, [r0]
    adds r1, #1
    str r1, [r0]
    bx lr

    .ltorg
    .balign 4
table:
    .rept 24
    .word 0x9E3779B9, 0x7F4A7C15
    .endr
