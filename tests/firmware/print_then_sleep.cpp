// Prints a line, then sleeps with no interrupt enabled: nothing can ever wake the core.
#include "serial_start.h"

int main(void) {
    serialStart();
    for (;;) {
        __asm__ volatile("wfi");
    }
}
