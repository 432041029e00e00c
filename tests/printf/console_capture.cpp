// Stands in for the UART0 driver: the console path of the format engine ends here.
#include "console_capture.h"

#include "uart.h"

std::string &consoleBytes() {
    static std::string bytes;
    return bytes;
}

namespace lpc810 {
void uart0SendChar(char buffer) {
    consoleBytes().push_back(buffer);
}
} // namespace lpc810
