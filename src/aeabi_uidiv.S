@ Unsigned 32-bit division for the Cortex-M0+, which has no divide instruction. The compiler
@ calls these for / and % on unsigned operands.
@
@   __aeabi_uidivmod(n, d): quotient in r0, remainder in r1
@   __aeabi_uidiv(n, d):    quotient in r0
@
@ Shift and subtract: the divisor is first shifted up to the dividend's magnitude, so a step is
@ spent only on the quotient's possible bits (at most 32 steps of 7 instructions). This takes
@ a few dozen bytes where the library's unrolled routine takes over 250; the images divide
@ only while setting up and per printed digit, where the serial line is slower by far.
@ A zero divisor gives the quotient 0 and the dividend as remainder.

    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .text.__aeabi_uidivmod, "ax", %progbits
    .global __aeabi_uidivmod, __aeabi_uidiv
    .type __aeabi_uidivmod, %function
    .type __aeabi_uidiv, %function
    .thumb_func
__aeabi_uidivmod:
    .thumb_func
__aeabi_uidiv:
    movs r2, #0                 @ quotient
    cmp r1, #0
    beq 4f
    movs r3, #1                 @ the quotient bit that the shifted divisor stands for
1:  cmp r1, r0                  @ shift up while below the dividend, top bit clear
    bhs 2f
    cmp r1, #0
    bmi 2f
    lsls r1, r1, #1
    lsls r3, r3, #1
    b 1b
2:  cmp r0, r1
    blo 3f
    subs r0, r0, r1
    orrs r2, r3
3:  lsrs r1, r1, #1
    lsrs r3, r3, #1
    bne 2b
4:  movs r1, r0                 @ remainder
    movs r0, r2
    bx lr
    .size __aeabi_uidivmod, . - __aeabi_uidivmod
