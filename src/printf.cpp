// Format engine: d, u, x, X, c, s, "%%", the flags "-" and "0" and a decimal field width, to the
// console through putchar or into a caller's buffer.
#include "printf.h"

#include "printf-retarget.h"

#include <stdarg.h>

LPC_API_BEGIN

// Bits of `pad`.
static const int PAD_RIGHT = 1; // left-justify: fill after the text
static const int PAD_ZERO = 2;  // fill with '0' instead of ' '

// Delivers one character: into the buffer at *str when there is one, else to the console.
static void printchar(char **str, int c) {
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
    int padchar = ' ';
    if (width > 0) {
        int len = 0;
        for (const char *p = string; *p; ++p)
            ++len;
        width = len >= width ? 0 : width - len;
        if (pad & PAD_ZERO)
            padchar = '0';
    }
    // `width` is now the fill count; `lead` the part of it that goes before the text.
    int lead = pad & PAD_RIGHT ? 0 : width;
    int pc = 0;
    for (;; ++pc) {
        int c;
        if (lead > 0) {
            c = padchar;
            --lead;
            --width;
        } else if (*string) {
            c = *string++;
        } else if (width > 0) {
            c = padchar;
            --width;
        } else {
            return pc;
        }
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
    int neg = sg && i < 0;
    if (neg)
        u = 0u - u;
    do {
        unsigned t = u % static_cast<unsigned>(b);
        u /= static_cast<unsigned>(b);
        if (t >= 10)
            t += letbase - '0' - 10;
        *--s = static_cast<char>('0' + t);
    } while (u);
    if (neg) {
        // The sign goes before zero fill and after space fill. A width that wrapped negative
        // gives no fill, so the sign then joins the digits.
        if (width > 0 && (pad & PAD_ZERO)) {
            printchar(out, '-');
            return 1 + prints(out, s, width - 1, pad);
        }
        *--s = '-';
    }
    return prints(out, s, width, pad);
}

static int print(char **out, const char *format, va_list args) {
    int pc = 0;
    for (; *format; ++format) {
        if (*format == '%') {
            ++format;
            // Accumulated unsigned: a width of 2^31 or more wraps modulo 2^32 instead of
            // overflowing; read back as an int, 2^31 to 2^32 - 1 are negative and give no fill.
            unsigned width = 0;
            int pad = 0;
            if (*format == '\0')
                break;
            if (*format != '%') {
                if (*format == '-') {
                    ++format;
                    pad = PAD_RIGHT;
                }
                for (; *format == '0'; ++format)
                    pad |= PAD_ZERO;
                for (; *format >= '0' && *format <= '9'; ++format)
                    width = width * 10 + static_cast<unsigned>(*format - '0');
                const int w = static_cast<int>(width);
                const int c = *format;
                if (c == '\0')
                    break;
                if (c == 's' || c == 'c') {
                    char scr[2];
                    const char *s;
                    if (c == 'c') {
                        scr[0] = static_cast<char>(va_arg(args, int));
                        scr[1] = '\0';
                        s = scr;
                    } else {
                        s = va_arg(args, const char *);
                        if (!s)
                            s = "(null)";
                    }
                    pc += prints(out, s, w, pad);
                } else if (c == 'd' || c == 'u' || (c | 0x20) == 'x') {
                    // 'x' and 'X' lie as far from 'a' and 'A' as each other; base 10 has no
                    // letter digits.
                    pc += printi(out, va_arg(args, int), (c | 0x20) == 'x' ? 16 : 10, c == 'd', w,
                                 pad, c - 'x' + 'a');
                }
                continue;
            }
        }
        printchar(out, *format);
        ++pc;
    }
    if (out)
        **out = '\0';
    return pc;
}

int printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int pc = print(nullptr, format, args);
    va_end(args);
    return pc;
}

int sprintf(char *out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int pc = print(&out, format, args);
    va_end(args);
    return pc;
}

LPC_API_END
