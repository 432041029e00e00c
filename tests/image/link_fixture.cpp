// The smallest image the linker scripts accept, grown by padding in flash, data or bss to
// show what they refuse.
extern "C" {

void ResetISR(void) {
    for (;;) {
        __asm__ volatile("");
    }
}

__attribute__((section(".isr_vector"), used)) extern const unsigned g_pfnVectors[48] = {};

#if defined(FLASH_PAD)
__attribute__((used)) extern const char flashPad[FLASH_PAD] = {1};
#endif
#if defined(DATA_PAD)
__attribute__((used)) char dataPad[DATA_PAD] = {1};
#endif
#if defined(BSS_PAD)
__attribute__((used)) char bssPad[BSS_PAD];
#endif
}

#if defined(CONSTRUCTOR)
// An object whose initial value is only known at run time: it needs a constructor.
struct Seeded {
    unsigned value;
    Seeded() : value(*reinterpret_cast<volatile unsigned *>(0x10000000)) {}
};
__attribute__((used)) Seeded seeded;
#endif
