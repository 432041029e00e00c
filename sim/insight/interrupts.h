#pragma once

#include <string>

namespace lpc810sim {

// "MRT", "USART0", "PININT3"...: the source of LPC81x device interrupt `irq`; "IRQ6" where
// the number is reserved.
std::string irqName(unsigned irq);
// "HardFault", "SysTick", "MRT"...: exception number `exception` by name.
std::string exceptionName(unsigned exception);

} // namespace lpc810sim
