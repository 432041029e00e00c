// Generated formats, rendered by the engine and by the host C library's snprintf, must agree.
//
// Only the part of the language where the two are defined to agree is generated. Left out:
// - "-" together with "0": the engine fills with zeros on the right, C ignores the "0".
// - "0" with %c and %s: undefined in C.
// - %c of a value whose low 8 bits are 0: C delivers a NUL byte, the engine an empty text.
// - %s of a null pointer: undefined in C; the engine prints "(null)".
// - Unknown letters, precision, length modifiers, "+", " ", "#" and "*": C gives them meanings,
//   the engine consumes the letter and takes no argument.
// - "%" at the end of the format, an unfinished conversion and "%5%": undefined in C.
// - Widths that do not fit an int.
// The rows of the case table cover all of these.
#include "console_capture.h"
#include "format_call.h"
#include "printf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxArgs = 4;

struct Generated {
    std::string format;
    std::vector<FormatArg> args;
    std::string expected;
};

class FormatGenerator {
  public:
    explicit FormatGenerator(unsigned seed) : rng_(seed) {}

    Generated next() {
        Generated g;
        const int pieces = pick(1, 6);
        for (int p = 0; p < pieces; ++p) {
            switch (pick(0, 5)) {
            case 0:
                literal(g);
                break;
            case 1:
                g.format += "%%";
                g.expected += '%';
                break;
            default:
                if (g.args.size() < kMaxArgs)
                    conversion(g);
            }
        }
        return g;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void literal(Generated &g) {
        for (int n = pick(1, 5); n > 0; --n) {
            char c;
            do
                c = static_cast<char>(pick(1, 255));
            while (c == '%');
            g.format += c;
            g.expected += c;
        }
    }

    int number() {
        static const int edges[] = {0, 1, -1, 9, 10, 15, 16, -10, 255, 4096, INT_MAX, INT_MIN};
        switch (pick(0, 2)) {
        case 0:
            return edges[pick(0, sizeof edges / sizeof edges[0] - 1)];
        case 1:
            return pick(-1000, 1000);
        default:
            return static_cast<int>(rng_());
        }
    }

    const char *text() {
        static const char *pool[] = {"", "a", "hello", "twenty characters..", "\x80\xff~"};
        return pool[pick(0, sizeof pool / sizeof pool[0] - 1)];
    }

    void conversion(Generated &g) {
        static const char letters[] = "duxXcs";
        const char letter = letters[pick(0, 5)];
        const bool text_like = letter == 'c' || letter == 's';

        std::string conv = "%";
        switch (pick(0, 2)) {
        case 0:
            conv += '-';
            break;
        case 1:
            if (!text_like)
                conv.append(pick(1, 3), '0');
            break;
        }
        if (pick(0, 1))
            conv += std::to_string(pick(1, 40));
        conv += letter;

        char ref[128];
        if (letter == 's') {
            const char *s = text();
            std::snprintf(ref, sizeof ref, conv.c_str(), s);
            g.args.push_back(strArg(s));
        } else if (letter == 'c') {
            // Any high bits, but a character that is not NUL.
            const int value = (number() & ~0xFF) | pick(1, 255);
            std::snprintf(ref, sizeof ref, conv.c_str(), value);
            g.args.push_back(intArg(value));
        } else {
            const int value = number();
            if (letter == 'd')
                std::snprintf(ref, sizeof ref, conv.c_str(), value);
            else
                std::snprintf(ref, sizeof ref, conv.c_str(), static_cast<unsigned>(value));
            g.args.push_back(intArg(value));
        }
        g.format += conv;
        g.expected += ref;
    }

    std::mt19937 rng_;
};

TEST(FormatDifferential, AgreesWithSnprintfOnTheCommonLanguage) {
    FormatGenerator generator(20261222);
    for (int n = 0; n < 20000; ++n) {
        const Generated g = generator.next();
        SCOPED_TRACE(describe(g.format.c_str(), g.args));

        std::vector<char> buffer(g.expected.size() + 16, '#');
        const int stored = callFormat<kMaxArgs>(
            [&](const char *format, auto... args) {
                return lpc810::sprintf(buffer.data(), format, args...);
            },
            g.format.c_str(), g.args);
        ASSERT_EQ(std::string(buffer.data()), g.expected);
        ASSERT_EQ(stored, static_cast<int>(g.expected.size()));

        consoleBytes().clear();
        const int sent = callFormat<kMaxArgs>(
            [](const char *format, auto... args) { return lpc810::printf(format, args...); },
            g.format.c_str(), g.args);
        ASSERT_EQ(consoleBytes(), g.expected);
        ASSERT_EQ(sent, static_cast<int>(g.expected.size()));
    }
}

} // namespace
