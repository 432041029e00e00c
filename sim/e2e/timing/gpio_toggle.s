@ The LPC810 measurement at 30 MHz: `while (true) LPC_GPIO_PORT->NOT0 = 1 << 2;`, with a SysTick
@ handler of four byte stores to B3 every 100 us. Its machine code was not published, so the
@ image holds both shapes a C compiler makes of it: as at -O0 (the address loaded from the
@ literal pool in every iteration, the handler with a frame: `unoptimised`,
@ `systick_unoptimised`) and as at -Os (the constants hoisted: `hoisted_loop`, `systick`). The
@ word `shape` picks the loop (0 -O0, 1 -Os); a test puts the matching handler in the vector.
    .include "clock30.inc"

    vectors systick

    .global reset
    .thumb_func
reset:
    clock30
    ldr r0, =SYSCON + 0x80
    ldr r1, [r0]
    movs r2, #0xC0
    orrs r1, r2
    str r1, [r0]                        @ SYSAHBCLKCTRL: GPIO and SWM clocked
    ldr r0, =PINENABLE0
    ldr r1, [r0]
    movs r2, #0x0C
    orrs r1, r2
    str r1, [r0]                        @ SWCLK and SWDIO off: PIO0_2, PIO0_3 are GPIO
    ldr r0, =DIR0
    movs r1, #0x0C
    str r1, [r0]                        @ PIO0_2, PIO0_3 outputs
    ldr r0, =SYST_CSR
    ldr r1, =2999
    str r1, [r0, #4]                    @ reload: 3000 cycles, 100 us
    movs r1, #7
    str r1, [r0]                        @ core clock, interrupt, on
    ldr r0, =shape
    ldr r0, [r0]
    cmp r0, #0
    bne hoisted
    b unoptimised

    .balign 4
    .global unoptimised
unoptimised:
    ldr r3, =NOT0
    movs r2, #4
    str r2, [r3]
    b unoptimised
    .ltorg

    .balign 4
hoisted:
    ldr r3, =NOT0
    movs r2, #4
    .global hoisted_loop
hoisted_loop:
    str r2, [r3]
    b hoisted_loop
    .ltorg

    .balign 4
    .global systick
    .thumb_func
systick:
    ldr r3, =GPIO
    movs r2, #1
    movs r1, #0
    strb r2, [r3, #3]
    strb r1, [r3, #3]
    strb r2, [r3, #3]
    strb r1, [r3, #3]
    bx lr
    .ltorg

    .balign 4
    .global systick_unoptimised
    .thumb_func
systick_unoptimised:
    push {r7, lr}
    add r7, sp, #0
    ldr r3, =GPIO
    movs r2, #1
    strb r2, [r3, #3]
    ldr r3, =GPIO
    movs r2, #0
    strb r2, [r3, #3]
    ldr r3, =GPIO
    movs r2, #1
    strb r2, [r3, #3]
    ldr r3, =GPIO
    movs r2, #0
    strb r2, [r3, #3]
    nop
    mov sp, r7
    pop {r7, pc}
    .ltorg

    .balign 4
    .global flashtim
flashtim:
    .word 0xFFFFFFFF
    .global shape
shape:
    .word 0
