/*
 * Turns interrupt and exception numbers into readable names, falling back to the number itself
 * where there is no name.
 */
#include "interrupts.h"

namespace lpc810sim {

std::string irqName(unsigned irq) {
    static constexpr const char *kNames[32] = {
        "SPI0",    "SPI1",    nullptr,   "USART0",  "USART1",  "USART2",  nullptr,   nullptr,
        "I2C",     "SCT",     "MRT",     "ACMP",    "WWDT",    "BOD",     "FLASH",   "WKT",
        nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
        "PININT0", "PININT1", "PININT2", "PININT3", "PININT4", "PININT5", "PININT6", "PININT7"};
    // The range test comes first, so a number above 31 never indexes the table: 40 gives "IRQ40".
    return irq < 32 && kNames[irq] ? kNames[irq] : "IRQ" + std::to_string(irq);
}

std::string exceptionName(unsigned exception) {
    switch (exception) {
    case 1:
        return "Reset";
    case 2:
        return "NMI";
    case 3:
        return "HardFault";
    case 11:
        return "SVCall";
    case 14:
        return "PendSV";
    case 15:
        return "SysTick";
    }
    // Device interrupts start at exception 16, so 26 is irq 10, "MRT"; 5 gives "exception5".
    return exception >= 16 ? irqName(exception - 16) : "exception" + std::to_string(exception);
}

} // namespace lpc810sim
