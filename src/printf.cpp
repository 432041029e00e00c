// Format engine: d, u, x, X, c, s, "%%", the flags "-" and "0" and a decimal field width, to the
// console through putchar or into a caller's buffer.
#include "printf.h"

#include "printf-retarget.h"

#include <stdarg.h>

// Size: at -Os GCC copies the conversion paths by jump threading and spills what the core's eight
// low registers cannot hold; with these passes off the engine is 90 bytes smaller (458, not 548).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-thread-jumps", "no-gcse", "no-tree-forwprop", "no-tree-fre",              \
                     "no-tree-dominator-opts", "no-forward-propagate", "no-code-hoisting")
#endif

LPC_API_BEGIN

// Bits of `pad`.
static const int PAD_RIGHT = 1; // left-justify: fill after the text
static const int PAD_ZERO = 2;  // fill with '0' instead of ' '

// Delivers one character: into the buffer at *str when there is one, else to the console. One
// copy serves literal characters, the field loop and the sign.
__attribute__((noinline)) static void printchar(char **str, int c) {
    if (str) {
        char *p = *str;
        *p = static_cast<char>(c);
        *str = p + 1;
    } else {
        putchar(static_cast<char>(c));
    }
}

// Places `string` in a field of at least `width` characters. A longer text is never cut.
static int prints(char **out, const char *string, int width, int pad) {
    // Fill goes while the count is below `lim`: before the text up to `width` less its length,
    // or after it up to `width` when left-justified. A width of 0 or less gives none.
    int lim = width;
    if (width > 0 && !(pad & PAD_RIGHT)) {
        const char *p = string;
        while (*p)
            ++p;
        lim -= static_cast<int>(p - string);
    }
    int pc = 0;
    for (;; ++pc) {
        int c = *string;
        if (pc < lim && (!(pad & PAD_RIGHT) || !c))
            c = pad & PAD_ZERO ? '0' : ' ';
        else if (c)
            ++string;
        else
            return pc;
        printchar(out, c);
    }
}

// Renders `i` in base `b` (10 or 16), signed when `sg` (which the caller sets for base 10 only).
// Digits come from one run-time divide call each, quotient and remainder together: smaller than
// a separate shift path for base 16, and the divide routine is in the image anyway.
static int printi(char **out, int i, int b, int sg, int width, int pad, int letbase) {
    char print_buf[12];
    char *s = print_buf + sizeof print_buf - 1;
    *s = '\0';
    unsigned u = static_cast<unsigned>(i);
    const int neg = sg && i < 0;
    if (neg)
        u = 0u - u;
    do {
        unsigned t = u % static_cast<unsigned>(b);
        u /= static_cast<unsigned>(b);
        if (t >= 10)
            t += letbase - '0' - 10;
        *--s = static_cast<char>('0' + t);
    } while (u);
    int pc = 0;
    if (neg) {
        // The sign goes before zero fill and after space fill. A width that wrapped negative
        // gives no fill, so the sign then stays with the digits.
        *--s = '-';
        if (width > 0 && (pad & PAD_ZERO)) {
            printchar(out, *s++);
            pc = 1;
            --width;
        }
    }
    return pc + prints(out, s, width, pad);
}

// Literal characters and "%%" go straight to printchar; "%c" is a one-character text.
static int print(char **out, const char *format, va_list args) {
    int pc = 0;
    for (;;) {
        char scr[2];
        const char *s = scr;
        // Accumulated unsigned: a width of 2^31 or more wraps modulo 2^32 instead of
        // overflowing; as an int, 2^31 to 2^32 - 1 are negative and give no fill.
        int width = 0;
        int pad = 0;
        int c = *format++;
        if (c == '%') {
            c = *format++;
            if (c != '%') {
                if (c == '-') {
                    pad = PAD_RIGHT;
                    c = *format++;
                }
                // Leading zeros set the flag and leave the width at 0.
                if (c == '0')
                    pad |= PAD_ZERO;
                for (; static_cast<unsigned>(c - '0') <= 9; c = *format++)
                    width = static_cast<int>(static_cast<unsigned>(width) * 10 +
                                             static_cast<unsigned>(c - '0'));
                if (c == 's') {
                    s = va_arg(args, const char *);
                    if (!s)
                        s = "(null)";
                } else if (c == 'c') {
                    c = va_arg(args, int);
                } else {
                    int b = 10;
                    if ((c | 0x20) == 'x')
                        b = 16;
                    else if (c != 'd' && c != 'u') {
                        // An unknown letter is consumed; the end of the format ends the output.
                        if (c)
                            continue;
                        break;
                    }
                    // 'x' and 'X' lie as far from 'a' and 'A' as each other; base 10 has no
                    // letter digits.
                    pc += printi(out, va_arg(args, int), b, c == 'd', width, pad, c - 'x' + 'a');
                    continue;
                }
                goto text; // a "%c" of 0 is an empty text, not the end of the format
            }
        }
        if (c == '\0')
            break;
        printchar(out, c);
        ++pc;
        continue;
    text:
        scr[0] = static_cast<char>(c);
        scr[1] = '\0';
        pc += prints(out, s, width, pad);
    }
    return pc;
}

int printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int pc = print(nullptr, format, args);
    va_end(args);
    return pc;
}

// The engine leaves `out` behind the last character delivered; the NUL goes there.
int sprintf(char *out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int pc = print(&out, format, args);
    va_end(args);
    *out = '\0';
    return pc;
}

LPC_API_END
