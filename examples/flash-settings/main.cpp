// Flash settings: a boot counter and a setting kept in the last page of flash (0xFC0), written
// through the boot ROM's IAP. Each start reads the page, counts the boot, writes the page back
// and prints "boot N, setting S" on UART0 (115200 baud, 8N1, TXD on PIO0_4, RXD on PIO0_0); an
// erased page starts from no boots and setting 5. A digit received becomes the setting, written
// to flash at once and printed as "setting S saved". The page lies behind the image, which must
// end before it.
#include "LPC8xx.h"
#include "iap.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

extern "C" const uint8_t _data_load[], _data[], _edata[];

namespace {

constexpr uint32_t BAUD_RATE = 115200;
constexpr uint32_t UART0_PINS = 4u << PINASSIGN0_U0_TXD_SHIFT | 0u << PINASSIGN0_U0_RXD_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_RTS_SHIFT |
                                PINASSIGN_NONE << PINASSIGN0_U0_CTS_SHIFT;
constexpr uint32_t PAGE = 0x1000 - IAP_PAGE_SIZE;
constexpr uint32_t MAGIC = 0x53455431; // "1TES": the page holds settings of this layout
constexpr uint32_t DEFAULT_SETTING = 5;

// The page's words: MAGIC, the boots counted, the setting; the rest stays 0.
enum : uint32_t { WORD_MAGIC, WORD_BOOTS, WORD_SETTING, WORDS = IAP_PAGE_SIZE / 4 };

uint32_t settings[WORDS];

void load() {
    // The address through a register, so that the compiler takes it for memory it knows nothing
    // of rather than an object of no size.
    uintptr_t address = PAGE;
    __asm__("" : "+r"(address));
    const auto *page = reinterpret_cast<const volatile uint32_t *>(address);
    for (uint32_t i = 0; i < WORDS; ++i)
        settings[i] = page[i];
    if (settings[WORD_MAGIC] != MAGIC) {
        for (uint32_t &word : settings)
            word = 0;
        settings[WORD_MAGIC] = MAGIC;
        settings[WORD_SETTING] = DEFAULT_SETTING;
    }
}

bool save() {
    const IapStatus status = iapWritePage(PAGE, settings);
    if (status != IAP_SUCCESS)
        printf("flash write failed: status %u\n", static_cast<unsigned>(status));
    return status == IAP_SUCCESS;
}

} // namespace

extern "C" int main(void) {
    SystemCoreClockUpdate();
    uart0Init(BAUD_RATE);
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_SWM);
    LPC_SWM->PINASSIGN0 = UART0_PINS;

    const uintptr_t imageEnd = reinterpret_cast<uintptr_t>(_data_load) + (_edata - _data);
    if (imageEnd > PAGE) {
        printf("the image reaches into the settings page\n");
        for (;;) {
            __asm__ volatile("wfi");
        }
    }
    load();
    ++settings[WORD_BOOTS];
    if (save())
        printf("boot %u, setting %u\n", static_cast<unsigned>(settings[WORD_BOOTS]),
               static_cast<unsigned>(settings[WORD_SETTING]));
    for (;;) {
        const char c = uart0ReceiveChar();
        if (c < '0' || c > '9')
            continue;
        settings[WORD_SETTING] = static_cast<uint32_t>(c - '0');
        if (save())
            printf("setting %u saved\n", static_cast<unsigned>(settings[WORD_SETTING]));
    }
}
