// Prints a line and faults at once, while UART0 still holds its last bytes: a load from an
// address with nothing behind it, and the default HardFault handler's loop.
#include "serial_start.h"

#include <stdint.h>

int main(void) {
    serialStart();
    (void)*reinterpret_cast<volatile uint32_t *>(0x20000000);
    for (;;) {
    }
}
