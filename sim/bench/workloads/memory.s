@ Loads and stores over a 512-byte buffer in SRAM: words, halfwords and bytes, immediate and
@ register offsets, a byte load right after a store to the same word; 16 instructions per word.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ WORDS, 128

    .bss
    .balign 4
buffer:
    .space 4 * WORDS

    .text
    .global work
    .thumb_func
work:
    push {r4-r7, lr}
    ldr r0, =buffer                     @ the buffer starts as its word indices
    movs r1, #0
1:  str r1, [r0]
    adds r0, #4
    adds r1, #1
    cmp r1, #WORDS
    bne 1b
    ldr r7, =iterations
    movs r6, #4                         @ register offset
2:  ldr r0, =buffer
    movs r1, #WORDS
3:  ldr r2, [r0]
    ldrb r3, [r0, #1]
    adds r2, r2, r3
    str r2, [r0]
    ldrb r4, [r0]
    ldrh r5, [r0, #2]
    adds r4, r4, r5
    strh r4, [r0, #2]
    ldr r3, [r0, r6]
    eors r3, r2
    strb r3, [r0, #3]
    ldrsh r5, [r0, r6]
    subs r4, r4, r5
    adds r0, #4
    subs r1, #1
    bne 3b
    subs r7, #1
    bne 2b
    ldr r0, =buffer
    ldr r0, [r0]
    pop {r4-r7, pc}
