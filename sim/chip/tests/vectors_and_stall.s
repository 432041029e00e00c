@ The MRT interrupt taken through the vector table that SYSMEMREMAP (the word `map`) and VTOR
@ (the word `vtor`, 0: left alone) select: a copy in SRAM whose MRT vector leads to
@ `sram_handler`, or flash's, which leads to `flash_handler`. Each handler stores its mark in
@ `which`. Then a data read of the MRT vector at 0x68 goes to `seen`, and two writes of the same
@ INTVAL, one-shot (`plain`) and bus-stall (`stall`), show the stall. The end is `done`.
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .equ SYSCON,        0x40048000
    .equ MRT,           0x40004000
    .equ NVIC_ISER,     0xE000E100
    .equ VTOR,          0xE000ED08
    .equ SRAM,          0x10000000
    .equ which,         0x10000100
    .equ seen,          0x10000104

    .text
vectors:
    .word 0x10000400
    .word reset
    .rept 24
    .word hang
    .endr
    .word flash_handler                 @ exception 26: MRT
    .rept 21
    .word hang
    .endr

    .thumb_func
hang:
    b hang

    .thumb_func
flash_handler:
    movs r3, #1
    b mark

    .thumb_func
sram_handler:
    movs r3, #2
mark:
    ldr r2, =MRT
    movs r1, #1
    str r1, [r2, #0x0C]                 @ STAT0: flag cleared
    ldr r2, =which
    str r3, [r2]
    bx lr

    .global reset
    .thumb_func
reset:
    movs r0, #0                         @ the 48 vectors into SRAM
    ldr r1, =SRAM
1:  ldr r3, [r0]
    str r3, [r1, r0]
    adds r0, #4
    cmp r0, #0xC0
    bne 1b
    ldr r3, =sram_handler
    str r3, [r1, #0x68]
    ldr r0, =SYSCON
    ldr r3, =map
    ldr r3, [r3]
    str r3, [r0]                        @ SYSMEMREMAP
    ldr r3, =vtor
    ldr r3, [r3]
    cmp r3, #0
    beq 2f
    ldr r2, =VTOR
    str r3, [r2]
2:  movs r3, #0x80
    ldr r1, [r0, r3]
    movs r2, #1
    lsls r2, r2, #10
    orrs r1, r2
    str r1, [r0, r3]                    @ SYSAHBCLKCTRL: MRT clocked
    ldr r0, =NVIC_ISER
    str r2, [r0]                        @ IRQ 10
    ldr r0, =MRT
    movs r1, #3
    str r1, [r0, #0x08]                 @ CTRL0: one-shot, interrupt enabled
    movs r1, #200
    str r1, [r0]                        @ INTVAL0
    ldr r2, =which
3:  ldr r1, [r2]
    cmp r1, #0
    beq 3b
    movs r0, #0x68
    ldr r1, [r0]
    ldr r2, =seen
    str r1, [r2]
    ldr r0, =MRT + 0x10
    movs r1, #4
    str r1, [r0, #0x08]                 @ CTRL1: bus-stall mode
    ldr r4, =MRT + 0x20
    movs r1, #2
    str r1, [r4, #0x08]                 @ CTRL2: one-shot
    ldr r1, =stall_cycles
    ldr r1, [r1]
    .balign 4
    .global plain, plain_end
plain:
    str r1, [r4]                        @ INTVAL2
plain_end:
    nop
    nop
    .balign 4
    .global stall, stall_end
stall:
    str r1, [r0]                        @ INTVAL1
stall_end:
    nop
    nop
    .global done
done:
    b done

    .balign 4
    .global map, vtor, stall_cycles
map:
    .word 2
vtor:
    .word 0
stall_cycles:
    .word 1000
    .ltorg
