// Writes a function into the last flash page through IAP, calls it, writes another in its place
// and calls that: prints "1 1 1 2 2 2" when the core runs what the flash now holds.
#include "iap.h"
#include "serial_start.h"

namespace {

constexpr uint32_t PAGE = 0x1000 - IAP_PAGE_SIZE;

// movs r0, #value; bx lr, and erased flash after it.
void writeFunction(uint32_t value) {
    uint32_t code[IAP_PAGE_SIZE / 4];
    for (uint32_t &word : code)
        word = 0xFFFFFFFF;
    code[0] = 0x47702000 | value;
    const IapStatus status = iapWritePage(PAGE, code);
    if (status != IAP_SUCCESS)
        printf("write failed: %u\n", static_cast<unsigned>(status));
}

uint32_t callIt() {
    return reinterpret_cast<uint32_t (*)(void)>(PAGE | 1)();
}

} // namespace

int main(void) {
    serialStart();
    for (uint32_t value = 1; value <= 2; ++value) {
        writeFunction(value);
        for (int i = 0; i < 3; ++i)
            printf(value == 2 && i == 2 ? "%u\n" : "%u ", static_cast<unsigned>(callIt()));
    }
    for (;;) {
        __asm__ volatile("wfi");
    }
}
