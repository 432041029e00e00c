@ The end under QEMU: the semihosting call SYS_EXIT with ADP_Stopped_ApplicationExit, which ends
@ QEMU with status 0.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SYS_EXIT, 0x18
    .equ APPLICATION_EXIT, 0x20026

    .text
    .global finish
    .thumb_func
finish:
    movs r0, #SYS_EXIT
    ldr r1, =APPLICATION_EXIT
    bkpt 0xAB
1:  b 1b
