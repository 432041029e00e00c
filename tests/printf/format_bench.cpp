// Runs the image's sprintf on an emulated Cortex-M0+ and reports, per format, the instructions
// executed, an estimate of the core cycles (zero-wait-state memory) and the share spent in the
// run-time divide routine. Each run's text is checked against the expected output first.
//
// Usage: printf-bench IMAGE.elf
#include "elf_image.h"
#include "emulator.h"
#include "quoted.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// In SRAM, between the image's data and the stack that grows down from the top.
constexpr std::uint32_t kBuffer = 0x10000100, kFormat = 0x10000140, kString = 0x10000180;

// Charges each instruction one step late. Its cost depends on whether it branched, which shows
// only when the next address is known, so operator() parks it and retire() settles it.
struct Counters {
    const std::vector<std::uint8_t> &flash;
    std::uint32_t divideBegin, divideEnd;
    std::uint64_t instructions = 0, cycles = 0, divideCycles = 0;
    std::uint64_t pendingAddress = 0;
    std::uint16_t pendingOp = 0;
    std::uint32_t pendingSize = 0;
    bool pending = false;

    // Before each instruction: the one before it is done.
    void operator()(std::uint32_t address, std::uint32_t size) {
        // Has to come before the fields below are overwritten, as it reads the previous
        // instruction from them.
        retire(address);
        pendingAddress = address;
        // Flash starts at address 0, so the address serves as the index. The low byte comes first:
        // 0x70, 0x47 gives 0x4770. For a 32-bit instruction this is its first halfword.
        pendingOp = static_cast<std::uint16_t>(flash[address] | flash[address + 1] << 8);
        pendingSize = size;
        pending = true;
        ++instructions;
    }
    void retire(std::uint64_t next) {
        if (!pending)
            return;
        // The second argument is true for a taken branch: after 2 bytes at 0x200, a next address
        // of 0x202 is a fall-through and anything else is a jump.
        const unsigned c =
            support::estimatedCycles(pendingOp, next != pendingAddress + pendingSize);
        cycles += c;
        // The end is exclusive. Code outside this range, even if the divide routine calls it, is
        // not counted as division.
        if (pendingAddress >= divideBegin && pendingAddress < divideEnd)
            divideCycles += c;
        pending = false;
    }
};

struct Case {
    const char *format;
    bool stringArg; // the first argument is a string, else up to two ints
    std::uint32_t a, b;
    const char *text;
    const char *expected;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.elf (an image with sprintf)\n", argv[0]);
        return 2;
    }
    const support::ElfImage image(argv[1]);
    const auto entry = image.symbol("sprintf"), divide = image.symbol("__aeabi_uidivmod");
    if (!entry || !divide) {
        std::fprintf(stderr, "%s: no sprintf or __aeabi_uidivmod\n", argv[1]);
        return 2;
    }
    const std::vector<std::uint8_t> flash = image.flash();
    // The hook reports even instruction addresses, so the symbol's Thumb bit must go before they
    // are compared.
    const std::uint32_t divideBegin = divide->value & ~1u;

    const Case cases[] = {
        {"Hello, LPC810!\n", false, 0, 0, nullptr, "Hello, LPC810!\n"},
        {"%d", false, 0, 0, nullptr, "0"},
        {"%d", false, 7, 0, nullptr, "7"},
        {"%d", false, 0x80000000u, 0, nullptr, "-2147483648"},
        {"%u", false, 0xFFFFFFFFu, 0, nullptr, "4294967295"},
        {"%x", false, 0xFFFFFFFFu, 0, nullptr, "ffffffff"},
        {"%08X", false, 0xABCDu, 0, nullptr, "0000ABCD"},
        {"[%-8d]", false, static_cast<std::uint32_t>(-42), 0, nullptr, "[-42     ]"},
        {"%c%c", false, 'o', 'k', nullptr, "ok"},
        {"%s", true, 0, 0, "twenty characters...", "twenty characters..."},
        {"%12s", true, 0, 0, "abc", "         abc"},
    };

    std::printf("%-18s %-16s %6s %12s %12s %12s %10s\n", "format", "output", "chars",
                "instructions", "cycles (est)", "cycles/char", "in divide");
    int failures = 0;
    for (const Case &c : cases) {
        support::Emulator cpu;
        cpu.mapLpc810(flash, 0);
        cpu.write(kFormat, c.format, static_cast<std::uint32_t>(std::strlen(c.format) + 1));
        // By the ARM calling convention the buffer and format go in r0 and r1, and the first two
        // variable arguments in r2 and r3. A string argument is passed as its address in emulated
        // SRAM.
        std::uint32_t r2 = c.a, r3 = c.b;
        if (c.stringArg) {
            cpu.write(kString, c.text, static_cast<std::uint32_t>(std::strlen(c.text) + 1));
            r2 = kString;
        }
        Counters counters{flash, divideBegin, divideBegin + divide->size};
        cpu.onInstruction(counters);
        std::uint32_t result = 0;
        std::string error;
        try {
            result = cpu.call(entry->value, {kBuffer, kFormat, r2, r3}, 100000).r0;
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        // No further instruction follows the last one to settle it, so it is charged here, with
        // the return address as its successor.
        counters.retire(support::Emulator::kReturnAddress);
        char out[64] = {};
        // Reads 63 bytes into the zeroed 64, so the text is terminated whatever the run left
        // there.
        cpu.read(kBuffer, out, sizeof out - 1);
        // The return value is checked as well as the text: sprintf has to report the length
        // without the terminator.
        if (!error.empty() || std::strcmp(out, c.expected) != 0 ||
            result != std::strlen(c.expected)) {
            std::fprintf(stderr, "%s: got \"%s\" (%u), want \"%s\" %s\n", c.format, out, result,
                         c.expected, error.c_str());
            ++failures;
            continue;
        }
        const std::string shown = quoted(c.format), output = quoted(out);
        // An empty output would divide by zero in the cycles per character, hence the 0.0 in its
        // place.
        std::printf("%-18s %-16s %6u %12llu %12llu %12.1f %9.0f%%\n", shown.c_str(),
                    output.size() > 16 ? "..." : output.c_str(), result,
                    static_cast<unsigned long long>(counters.instructions),
                    static_cast<unsigned long long>(counters.cycles),
                    result ? static_cast<double>(counters.cycles) / result : 0.0,
                    100.0 * static_cast<double>(counters.divideCycles) /
                        static_cast<double>(counters.cycles));
    }
    return failures ? 1 : 0;
}
