@ The end on the LPC810: the result in r0 as eight hex digits and a newline on USART0 (PIO0_4,
@ 750000 baud: the 12 MHz IRC over 16 with the divisors at 1), then asleep with interrupts masked
@ and none enabled, which ends the run of lpc810-sim by itself.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SYSAHBCLKCTRL, 0x40048080
    .equ PRESETCTRL, 0x40048004
    .equ UARTCLKDIV, 0x40048094
    .equ PINASSIGN0, 0x4000C000
    .equ USART0, 0x40064000
    .equ CFG, 0x00
    .equ STAT, 0x08
    .equ TXDATA, 0x1C
    .equ BRG, 0x20
    .equ TXRDY, 1 << 2
    .equ TXIDLE, 1 << 3

    .text
    .global finish
    .thumb_func
finish:
    cpsid i
    movs r4, r0
    ldr r0, =SYSAHBCLKCTRL
    ldr r1, [r0]
    ldr r2, =(1 << 7) | (1 << 14)       @ the switch matrix and USART0 clocked
    orrs r1, r2
    str r1, [r0]
    ldr r0, =PRESETCTRL
    ldr r1, [r0]
    movs r2, #1 << 3                    @ USART0 out of reset
    orrs r1, r2
    str r1, [r0]
    ldr r0, =UARTCLKDIV
    movs r1, #1
    str r1, [r0]
    ldr r0, =PINASSIGN0
    ldr r1, =0xFFFFFF04                 @ U0_TXD on PIO0_4
    str r1, [r0]
    ldr r5, =USART0
    movs r1, #0
    str r1, [r5, #BRG]
    movs r1, #(1 << 2) | 1              @ 8 data bits, enabled
    str r1, [r5, #CFG]
    movs r6, #8
1:  lsrs r0, r4, #28
    lsls r4, r4, #4
    adds r0, #'0'
    cmp r0, #'9'
    bls 2f
    adds r0, #'a' - '9' - 1
2:  bl send
    subs r6, #1
    bne 1b
    movs r0, #'\n'
    bl send
3:  ldr r1, [r5, #STAT]
    movs r2, #TXIDLE
    tst r1, r2
    beq 3b
4:  wfi
    b 4b

@ r0 to TXDATA once the transmitter takes it.
    .thumb_func
send:
    ldr r1, [r5, #STAT]
    movs r2, #TXRDY
    tst r1, r2
    beq send
    str r0, [r5, #TXDATA]
    bx lr
