#pragma once

#include "linkage.h"

// The console front end is exported as rprintf in the builds that define LPC810_RPRINTF; callers
// write printf either way.
#if defined(LPC810_RPRINTF) && !defined(LPC810_HOST)
#define LPC_PRINTF_SYMBOL __asm__("rprintf")
#else
#define LPC_PRINTF_SYMBOL
#endif

LPC_API_BEGIN

// Formats to the console through putchar. Returns the number of characters sent.
int printf(const char *format, ...) LPC_PRINTF_SYMBOL;

// Formats into `out` and stores a NUL behind the text. Returns the number of characters stored,
// the NUL not counted; `out` must hold that many plus one.
int sprintf(char *out, const char *format, ...);

LPC_API_END
