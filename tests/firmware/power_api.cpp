// Calls the boot ROM's power API through its driver table: set_pll's errors, then 12 MHz from
// the PLL on the 12 MHz IRC (the start-up left 24 MHz), set_power's checks; prints each status
// and clock once UART0 runs at the new clock, and SystemCoreClock as SYSCON now gives it.
#include "LPC8xx.h"
#include "serial_start.h"

namespace {

using Call = void (*)(uint32_t *, uint32_t *);
struct PowerApi {
    Call setPll, setPower;
};

const PowerApi *powerApi() {
    const auto *const *table = *reinterpret_cast<const uint32_t *const *const *>(0x1FFF1FF8);
    return reinterpret_cast<const PowerApi *>(table[3]);
}

} // namespace

int main(void) {
    const PowerApi *api = powerApi();
    uint32_t pll[][4] = {{12000, 31000, 0, 0},
                         {12000, 24000, 4, 0},
                         {12000, 23999, 0, 0},
                         {5000, 24000, 0, 0},
                         {12000, 12000, 0, 0}};
    uint32_t pllOut[5][2];
    for (uint32_t i = 0; i < 5; ++i)
        api->setPll(pll[i], pllOut[i]);
    uint32_t power[][3] = {{24, 0, 24}, {24, 4, 24}, {31, 0, 24}};
    uint32_t powerOut[3][1];
    for (uint32_t i = 0; i < 3; ++i)
        api->setPower(power[i], powerOut[i]);
    serialStart();
    for (uint32_t i = 0; i < 5; ++i)
        printf("set_pll %u %u\n", pllOut[i][0], pllOut[i][1]);
    for (uint32_t i = 0; i < 3; ++i)
        printf("set_power %u\n", powerOut[i][0]);
    printf("clock %u\n", SystemCoreClock);
    for (;;) {
        __asm__ volatile("wfi");
    }
}
