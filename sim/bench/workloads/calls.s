@ Calls as a format engine makes them: per iteration a call that saves registers and calls two
@ helpers, one of which saves its own and calls a leaf; BL, PUSH, POP {..., pc} and BX LR.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .text
    .global work
    .thumb_func
work:
    push {r4-r7, lr}
    ldr r7, =iterations
    movs r0, #0
    movs r1, #7
1:  bl field
    subs r7, #1
    bne 1b
    pop {r4-r7, pc}

@ r0: running value, r1: a digit to emit.
    .thumb_func
field:
    push {r4-r6, lr}
    movs r4, r0
    movs r5, r1
    bl digit
    adds r4, r4, r0
    movs r0, r4
    movs r1, r5
    bl emit
    adds r0, r0, r4
    movs r1, r5
    pop {r4-r6, pc}

    .thumb_func
digit:
    movs r2, #9
    ands r1, r2
    adds r0, r1, #7
    bx lr

    .thumb_func
emit:
    push {r4, lr}
    movs r4, r0
    bl digit
    eors r0, r4
    pop {r4, pc}
