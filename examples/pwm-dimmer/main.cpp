// An LED breathing on PIO0_2: 1 kHz PWM from the SCT, its high time stepped every 10 ms from
// off to full and back, a breath every 2 s. The step's new high time takes effect as the next
// period begins, so the brightness changes without a flicker.
//
// Wiring: PIO0_2 to an LED with its resistor to ground. PIO0_2 is SWDIO until pinsFreeSwd.
#include "mrt.h"
#include "pins.h"
#include "sct.h"
#include "system_LPC8xx.h"

namespace {

constexpr uint32_t LED_PIN = 2;
constexpr uint32_t PWM_RATE = 1000;
constexpr uint32_t STEPS = 100; // from off to full
constexpr uint32_t STEP_MS = 10;

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    mrtInit(SystemCoreClock / 1000);
    pinsFreeSwd();
    const uint32_t period = sctPwmInit(LED_PIN, PWM_RATE);
    const uint32_t stepCycles = period / STEPS;

    for (uint32_t tick = 0, due = 0;; ++tick, due += STEP_MS) {
        while (static_cast<int32_t>(mrt_counter - due) < 0)
            __asm__ volatile("wfi");
        const uint32_t phase = tick % (2 * STEPS);
        const uint32_t level = phase <= STEPS ? phase : 2 * STEPS - phase;
        sctPwmSetHigh(level == STEPS ? period : level * stepCycles);
    }
}
