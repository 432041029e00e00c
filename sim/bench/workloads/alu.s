@ Arithmetic and branches on registers alone: shifts, rotates, a multiply, carries and a
@ data-dependent forward branch, 17 or 18 instructions per iteration.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .text
    .global work
    .thumb_func
work:
    push {r4-r7, lr}
    ldr r0, =iterations
    ldr r1, =0x9E3779B9
    ldr r2, =0x7F4A7C15
    movs r3, #0
    movs r4, #13
    movs r5, #0
    movs r6, #3
1:  adds r1, r1, r2
    eors r2, r1
    rors r2, r4
    lsls r3, r1, #5
    lsrs r7, r2, #3
    subs r3, r3, r7
    adcs r5, r3
    muls r3, r6
    cmp r3, r1
    bhi 2f
    mvns r7, r7
    adds r5, r5, r7
2:  bics r2, r6
    orrs r2, r0
    asrs r7, r5, #2
    sbcs r1, r7
    subs r0, #1
    bne 1b
    movs r0, r5
    pop {r4-r7, pc}
