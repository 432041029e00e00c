#pragma once

// The memory functions that the compiler may call even in freestanding code (for an aggregate
// initialised with `= {0}`, a structure copy), with their C library meanings.
#include "linkage.h"

#include <stddef.h>

LPC_API_BEGIN

void *memset(void *destination, int value, size_t length);
void *memcpy(void *destination, const void *source, size_t length);
// Copies correctly when the two ranges overlap.
void *memmove(void *destination, const void *source, size_t length);
// <0, 0 or >0 as the first differing byte, read as unsigned char, is smaller, equal or larger.
int memcmp(const void *left, const void *right, size_t length);

LPC_API_END
