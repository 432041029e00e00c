@ The benchmark's workload: a firmware main loop that never waits for hardware. It mixes
@ arithmetic, loads and stores, block copies, calls, a shift-and-subtract division and a
@ polling loop on a word in SRAM, in about the proportions of the real firmware.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SRAM,    0x10000000
    .equ FLAG,    0x10000000
    .equ BUFFER,  0x10000040

    .text
vectors:
    .word 0x10000400
    .word reset
    .rept 46
    .word hang
    .endr

    .thumb_func
hang:
    b hang

    .global reset
    .thumb_func
reset:
    movs r7, #0                         @ loop count
main:
    bl checksum
    bl copy
    ldr r0, =1000003
    movs r1, #7
    bl divide
    bl poll
    adds r7, #1
    b main

    .thumb_func
checksum:
    push {r4-r6, lr}
    ldr r4, =table
    movs r5, #16
    movs r0, #0
1:  ldrb r1, [r4]
    ldrh r2, [r4, #2]
    ldr r3, [r4, #4]
    eors r0, r1
    adds r0, r0, r2
    movs r6, #13
    rors r0, r6
    muls r3, r0
    adcs r0, r3
    adds r4, #8
    subs r5, #1
    bne 1b
    pop {r4-r6, pc}

    .thumb_func
copy:
    push {r4-r5, lr}
    ldr r4, =table
    ldr r5, =BUFFER
    movs r3, #4
1:  ldm r4!, {r0-r2}
    stm r5!, {r0-r2}
    subs r3, #1
    bne 1b
    pop {r4-r5, pc}

@ r0 / r1 by shift and subtract: quotient in r0.
    .thumb_func
divide:
    movs r2, #0                         @ quotient
    movs r3, #1
1:  cmp r1, r0                          @ align the divisor
    bhs 2f
    lsls r1, r1, #1
    lsls r3, r3, #1
    b 1b
2:  cmp r0, r1
    bcc 3f
    subs r0, r0, r1
    orrs r2, r3
3:  lsrs r1, r1, #1
    lsrs r3, r3, #1
    bne 2b
    mov r0, r2
    bx lr

@ Counts a word in SRAM up to 16 and polls it, as a delay loop polls its tick counter.
    .thumb_func
poll:
    ldr r2, =FLAG
    movs r3, #0
    str r3, [r2]
1:  ldr r3, [r2]
    adds r3, #1
    str r3, [r2]
    cmp r3, #16
    bcc 1b
    bx lr

    .ltorg
    .balign 4
table:
    .rept 16
    .word 0x9E3779B9, 0x7F4A7C15
    .endr
