#pragma once

#include "linkage.h"

LPC_API_BEGIN

// Sends one character to UART0, unchanged, and returns once the transmitter has taken it.
void putchar(const char c);

// Sends the characters of `str` up to its NUL, with no line ending of its own. Returns 0.
int puts(const char *str);

LPC_API_END
