// Console output: every character goes to UART0 unchanged, one blocking byte at a time.
#include "printf-retarget.h"

#include "uart.h"

LPC_API_BEGIN

void putchar(const char c) {
    uart0SendChar(c);
}

int puts(const char *str) {
    for (; *str; ++str)
        putchar(*str);
    return 0;
}

LPC_API_END
