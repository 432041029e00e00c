// C++ functions, which the image knows by their mangled names: a static one, and two overloads
// in a namespace. For the names the profile shows and --measure takes.
#include <stdint.h>

static __attribute__((noipa)) bool equals(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

namespace shell {

__attribute__((noipa)) uint32_t count(const char *text, char c) {
    uint32_t n = 0;
    for (; *text != '\0'; ++text)
        n += *text == c;
    return n;
}

__attribute__((noipa)) uint32_t count(const char *text) {
    uint32_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

} // namespace shell

int main(void) {
    static volatile uint32_t sum;
    for (;;)
        sum = sum + equals("help", "help") + shell::count("a b c", ' ') + shell::count("abc");
}
