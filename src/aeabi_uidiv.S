@ Unsigned 32-bit division for the Cortex-M0+, which has no divide instruction. The compiler
@ calls these for / and % on unsigned operands.
@
@   __aeabi_uidivmod(n, d): quotient in r0, remainder in r1
@   __aeabi_uidiv(n, d):    quotient in r0
@
@ Shift and subtract. A binary search first finds the largest shift s with (d << s) <= n in five
@ steps, then one step per quotient bit, s + 1 of them, subtracts the shifted divisor where it
@ fits. About 80 bytes where the library's unrolled routine takes over 250, at roughly 30 + 8
@ cycles per quotient bit. A zero divisor gives the quotient 0 and the dividend as remainder.

    .syntax unified
    .cpu cortex-m0plus
    .thumb
    @ Call-frame information for debuggers only: nothing unwinds on the target.
    .cfi_sections .debug_frame

    .section .text.__aeabi_uidivmod, "ax", %progbits
    .global __aeabi_uidivmod, __aeabi_uidiv
    .type __aeabi_uidivmod, %function
    .type __aeabi_uidiv, %function
    .thumb_func
__aeabi_uidivmod:
    .thumb_func
__aeabi_uidiv:
    .cfi_startproc              @ a leaf: the stack pointer stays put, the return address in lr
    movs r3, #1                 @ the quotient bit that the shifted divisor stands for
    cmp r1, #0
    beq 3f
    .irp k, 16, 8, 4, 2, 1      @ (d << k) <= n exactly when d <= (n >> k): no overflow
    lsrs r2, r0, #\k
    cmp r2, r1
    blo 1f
    lsls r1, r1, #\k
    lsls r3, r3, #\k
1:
    .endr
    movs r2, #0                 @ quotient
2:  cmp r0, r1
    blo 1f
    subs r0, r0, r1
    orrs r2, r3
1:  lsrs r1, r1, #1
    lsrs r3, r3, #1
    bne 2b
    movs r1, r0                 @ remainder
    movs r0, r2
    bx lr
3:  movs r1, r0
    movs r0, #0
    bx lr
    .cfi_endproc
    .size __aeabi_uidivmod, . - __aeabi_uidivmod
