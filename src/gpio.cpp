// GPIO port 0: pin levels and directions.
#include "gpio.h"

#include "LPC8xx.h"

namespace {

constexpr uint32_t PIN_COUNT = 32;
constexpr uint32_t WHOLE_PORT = 0xFF; // gpioGetPinValue: the whole PIN0 word

// The pin's bit in the port registers; no bit for a pin the port does not have.
uint32_t pinMask(uint32_t pin) {
    return pin < PIN_COUNT ? 1u << pin : 0;
}

} // namespace

LPC_API_BEGIN

void gpioInit(void) {
    enableAndReset(SYSAHBCLKCTRL_GPIO, PRESETCTRL_GPIO);
}

uint32_t gpioGetPinValue(uint32_t, uint32_t pin) {
    if (pin < PIN_COUNT)
        return (LPC_GPIO_PORT->PIN0 >> pin) & 1;
    if (pin == WHOLE_PORT)
        return LPC_GPIO_PORT->PIN0;
    return 0;
}

void gpioSetValue(uint32_t, uint32_t pin, uint32_t value) {
    if (value != 0)
        LPC_GPIO_PORT->SET0 = pinMask(pin);
    else
        LPC_GPIO_PORT->CLR0 = pinMask(pin);
}

void gpioSetDir(uint32_t, uint32_t pin, uint32_t dir) {
    if (dir != 0)
        SET_BITS(LPC_GPIO_PORT->DIR0, pinMask(pin));
    else
        CLEAR_BITS(LPC_GPIO_PORT->DIR0, pinMask(pin));
}

LPC_API_END
