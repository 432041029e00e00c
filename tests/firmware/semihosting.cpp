// Talks to the debugger through semihosting and to nothing else: the console by character,
// string and buffer, stderr, the clocks, the features file, the command line, and an exit with the
// status the command line's last word gives ("app 7", "app 256"; "plain" for SYS_EXIT, "fail" for
// another reason).
#include <stdint.h>

namespace {

enum : uint32_t {
    SYS_OPEN = 0x01,
    SYS_WRITEC = 0x03,
    SYS_WRITE0 = 0x04,
    SYS_WRITE = 0x05,
    SYS_READ = 0x06,
    SYS_FLEN = 0x0C,
    SYS_CLOCK = 0x10,
    SYS_TIME = 0x11,
    SYS_GET_CMDLINE = 0x15,
    SYS_EXIT = 0x18,
    SYS_EXIT_EXTENDED = 0x20,
    SYS_ELAPSED = 0x30,
    SYS_TICKFREQ = 0x31,
};
constexpr uint32_t ADP_Stopped_ApplicationExit = 0x20026;
constexpr uint32_t ADP_Stopped_RunTimeErrorUnknown = 0x20023;

// Semihosting takes the operation in r0 and its argument in r1 and returns the result in r0, so
// both variables are pinned to those registers. The "memory" clobber makes the compiler store
// argument blocks before the trap and reload afterwards whatever the debugger wrote into buffers.
uint32_t semihost(uint32_t op, const void *arg) {
    register uint32_t r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

uint32_t length(const char *s) {
    uint32_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

void write0(const char *s) {
    semihost(SYS_WRITE0, s);
}

// A number in decimal, through SYS_WRITEC.
void writeNumber(uint32_t n) {
    // Ten digits hold the largest uint32_t, 4294967295. They are produced lowest first, 120 as
    // '0', '2', '1', and sent from the end; the do-while makes 0 print one digit.
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        semihost(SYS_WRITEC, &digits[--count]);
}

bool endsWith(const char *s, const char *suffix) {
    uint32_t n = length(s), m = length(suffix);
    // Without this check n - m would wrap, both being unsigned, and the loop would index far
    // outside s.
    if (m > n)
        return false;
    for (uint32_t i = 0; i < m; ++i)
        if (s[n - m + i] != suffix[i])
            return false;
    return true;
}

// The decimal number that ends s.
uint32_t trailingNumber(const char *s) {
    // For "app 256" start moves back from 7 to 4 and the value grows 2, 25, 256. Text without a
    // final digit gives 0, and a number too large wraps modulo 2^32.
    uint32_t n = length(s), start = n;
    while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9')
        --start;
    uint32_t value = 0;
    for (uint32_t i = start; i < n; ++i)
        value = value * 10 + uint32_t(s[i] - '0');
    return value;
}

} // namespace

int main(void) {
    semihost(SYS_WRITEC, "H");
    write0("ello from semihosting\n");

    static const char tt[] = ":tt";
    // Each block holds the name's address, the open mode and the name's length without its NUL.
    // For ":tt" mode 4 (write) opens stdout and mode 8 (append) stderr.
    const uint32_t openOut[] = {uint32_t(tt), 4, 3}, openErr[] = {uint32_t(tt), 8, 3};
    uint32_t out = semihost(SYS_OPEN, openOut), err = semihost(SYS_OPEN, openErr);
    static const char buffer[] = "a buffer to stdout\n", warning[] = "a line to stderr\n";
    const uint32_t toOut[] = {out, uint32_t(buffer), sizeof buffer - 1};
    const uint32_t toErr[] = {err, uint32_t(warning), sizeof warning - 1};
    semihost(SYS_WRITE, toOut);
    semihost(SYS_WRITE, toErr);

    // A busy loop, then the clocks.
    uint32_t ticks[2] = {};
    semihost(SYS_ELAPSED, ticks);
    // The empty asm statement keeps the compiler from removing the loop, which has no other
    // effect.
    for (uint32_t i = 0; i < 60000; ++i)
        __asm__ volatile("");
    uint32_t later[2] = {};
    semihost(SYS_ELAPSED, later);
    write0("clock ");
    writeNumber(semihost(SYS_CLOCK, nullptr));
    write0(" cs, elapsed ");
    // The inner quotient is ticks per microsecond, so the tick rate must be at least 1 MHz: at 24
    // MHz, 2400 ticks print as 100. Only the low words are subtracted, which stays right across
    // one wrap.
    writeNumber((later[0] - ticks[0]) / (semihost(SYS_TICKFREQ, nullptr) / 1000000));
    write0(" us\n");

    // The features file's magic and byte, as a C library reads them; the time since 1970.
    static const char features[] = ":semihosting-features";
    const uint32_t openFeatures[] = {uint32_t(features), 0, sizeof features - 1};
    uint32_t file = semihost(SYS_OPEN, openFeatures);
    char magic[8] = {};
    const uint32_t readMagic[] = {file, uint32_t(magic), semihost(SYS_FLEN, &file)};
    // SYS_READ returns the number of bytes it did not read, so 0 means the whole request arrived.
    uint32_t unread = semihost(SYS_READ, readMagic);
    write0(unread == 0 && magic[0] == 'S' && magic[1] == 'H' && magic[2] == 'F' && magic[3] == 'B'
               ? "features "
               : "no features file ");
    writeNumber(uint8_t(magic[4]));
    write0(", time ");
    writeNumber(semihost(SYS_TIME, nullptr));
    write0("\n");

    static char line[64];
    uint32_t block[2] = {uint32_t(line), sizeof line};
    if (semihost(SYS_GET_CMDLINE, block) != 0) {
        write0("no command line\n");
        // SYS_EXIT takes the reason code itself as its argument, hence the cast, while
        // SYS_EXIT_EXTENDED takes the address of a block with reason and status.
        semihost(SYS_EXIT, reinterpret_cast<const void *>(ADP_Stopped_RunTimeErrorUnknown));
    }
    write0("command line: ");
    write0(line);
    write0("\n");
    if (endsWith(line, "plain"))
        semihost(SYS_EXIT, reinterpret_cast<const void *>(ADP_Stopped_ApplicationExit));
    if (endsWith(line, "fail"))
        semihost(SYS_EXIT, reinterpret_cast<const void *>(ADP_Stopped_RunTimeErrorUnknown));
    const uint32_t status[] = {ADP_Stopped_ApplicationExit, trailingNumber(line)};
    semihost(SYS_EXIT_EXTENDED, status);
    // Reached only when the debugger lets the core run on after the exit call.
    write0("still running after the exit\n");
    for (;;) {
    }
}
