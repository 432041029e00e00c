// Byte loops: small in flash, and the images that use them move few bytes. The build's
// -fno-tree-loop-distribute-patterns keeps the compiler from turning them into calls to
// themselves.
#include "memory.h"

#include <stdint.h>

LPC_API_BEGIN

void *memset(void *destination, int value, size_t length) {
    unsigned char *d = static_cast<unsigned char *>(destination);
    while (length-- != 0) {
        *d++ = static_cast<unsigned char>(value);
    }
    return destination;
}

void *memcpy(void *destination, const void *source, size_t length) {
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    while (length-- != 0) {
        *d++ = *s++;
    }
    return destination;
}

void *memmove(void *destination, const void *source, size_t length) {
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    uintptr_t to = reinterpret_cast<uintptr_t>(d), from = reinterpret_cast<uintptr_t>(s);
    if (to <= from || to >= from + length) {
        return memcpy(destination, source, length);
    }
    while (length-- != 0) { // backwards: the destination overlaps the source's end
        d[length] = s[length];
    }
    return destination;
}

int memcmp(const void *left, const void *right, size_t length) {
    const unsigned char *l = static_cast<const unsigned char *>(left);
    const unsigned char *r = static_cast<const unsigned char *>(right);
    for (; length != 0; --length, ++l, ++r) {
        if (*l != *r) {
            return *l - *r;
        }
    }
    return 0;
}

LPC_API_END
