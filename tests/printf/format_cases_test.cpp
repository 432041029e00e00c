// The engine's behaviour, case by case, through both sinks: sprintf into a buffer and printf to the
// console.
#include "console_capture.h"
#include "format_call.h"
#include "printf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct FormatCase {
    const char *format;
    std::vector<FormatArg> args;
    std::string output;
    // Counts the delivered characters, fill included and the NUL left out: "%5d" of -42 gives 5.
    int result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase; a failing row is then shown as its format, arguments and expectations instead of raw
// bytes.
void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << describe(c.format, c.args) << " -> " << quoted(c.output) << ", " << c.result;
}

// 2147483648 does not fit an int, so the minimum is reached by subtracting within the type. The
// table below copies this object while it is built, so the definition must come first.
const FormatArg kIntMin = intArg(-2147483647 - 1);

// A row may hold at most three arguments, or callFormat<3> aborts, and at most 63 characters of
// output, since the sprintf test's buffer has 64 bytes including the NUL. Argument kinds must
// match the conversions that take them, because they travel through a variadic call. As an example
// of a wrapped width, 4294967299 - 2^32 = 3, so -5 with zero fill becomes "-05".
const std::vector<FormatCase> kCases = {
    // Signed decimal: sign, space fill, zero fill, left justification.
    {"%d", {intArg(-42)}, "-42", 3},
    {"%5d", {intArg(-42)}, "  -42", 5},
    {"%05d", {intArg(-42)}, "-0042", 5},
    {"[%-5d]", {intArg(-42)}, "[-42  ]", 7},
    {"[%-05d]", {intArg(-42)}, "[-4200]", 7},
    {"%0d", {intArg(-5)}, "-5", 2},
    {"%05d", {intArg(42)}, "00042", 5},
    {"[%-5d]", {intArg(7)}, "[7    ]", 7},
    {"[%-05d]", {intArg(7)}, "[70000]", 7},
    {"%d", {intArg(0)}, "0", 1},
    {"%05d", {intArg(0)}, "00000", 5},
    {"[%-3d]", {intArg(0)}, "[0  ]", 5},
    {"%d", {kIntMin}, "-2147483648", 11},
    {"%012d", {kIntMin}, "-02147483648", 12},
    {"%d", {intArg(2147483647)}, "2147483647", 10},
    {"%2d", {intArg(-42)}, "-42", 3},
    {"%03d", {intArg(-42)}, "-42", 3},
    // Hexadecimal and unsigned.
    {"%x", {intArg(255)}, "ff", 2},
    {"%X", {intArg(255)}, "FF", 2},
    {"%X", {intArg(0xABCDEF)}, "ABCDEF", 6},
    {"%x", {intArg(-1)}, "ffffffff", 8},
    {"%x", {intArg(-255)}, "ffffff01", 8},
    {"%05x", {intArg(255)}, "000ff", 5},
    {"[%-4X]", {intArg(255)}, "[FF  ]", 6},
    {"%x", {intArg(0)}, "0", 1},
    {"%u", {intArg(-1)}, "4294967295", 10},
    {"%u", {intArg(-42)}, "4294967254", 10},
    {"%u", {intArg(0)}, "0", 1},
    // Characters: the low 8 bits, and 0 gives an empty text.
    {"%c", {intArg(65)}, "A", 1},
    {"%c", {intArg(321)}, "A", 1},
    {"%c", {intArg(0)}, "", 0},
    {"[%3c]", {intArg(0)}, "[   ]", 5},
    {"%03c", {intArg(65)}, "00A", 3},
    {"[%-3c]", {intArg(65)}, "[A  ]", 5},
    // Strings: never cut, the null pointer shown as "(null)".
    {"%s", {strArg(nullptr)}, "(null)", 6},
    {"%8s", {strArg(nullptr)}, "  (null)", 8},
    {"%3s", {strArg("abcdef")}, "abcdef", 6},
    {"%05s", {strArg("ab")}, "000ab", 5},
    {"[%-5s]", {strArg("ab")}, "[ab   ]", 7},
    {"[%-05s]", {strArg("ab")}, "[ab000]", 7},
    {"[%3s]", {strArg("")}, "[   ]", 5},
    {"%s", {strArg("")}, "", 0},
    // The escape, and "%" inside or at the end of a conversion.
    {"%%", {}, "%", 1},
    {"%5%", {}, "", 0},
    {"%-%", {}, "", 0},
    {"abc%", {}, "abc", 3},
    {"%", {}, "", 0},
    {"ab%-", {}, "ab", 2},
    {"ab%0", {}, "ab", 2},
    {"ab%12", {}, "ab", 2},
    {"ab%-012", {}, "ab", 2},
    // Unknown letters take no argument: the next conversion gets it.
    {"%q", {intArg(1)}, "", 0},
    {"%5q", {intArg(1)}, "", 0},
    {"%q%d", {intArg(1)}, "1", 1},
    {"%ld %d", {intArg(5), intArg(6)}, "d 5", 3},
    {"%.2d", {intArg(5)}, "2d", 2},
    {"%+d", {intArg(5)}, "d", 1},
    {"%0-5d", {intArg(7)}, "5d", 2},
    {"%--5d", {intArg(7)}, "5d", 2},
    {"%00005d", {intArg(7)}, "00007", 5},
    {"%d%d", {intArg(1), intArg(2)}, "12", 2},
    {"", {}, "", 0},
    {"Hello, LPC810!\n", {}, "Hello, LPC810!\n", 15},
    {"%d[%s]", {intArg(-42), strArg("xy")}, "-42[xy]", 7},
    {"%s=%c%x", {strArg("k"), intArg('v'), intArg(0x1F)}, "k=v1f", 5},
    // Widths from 2^31 on wrap modulo 2^32: 2^31 to 2^32 - 1 read as negative and give no fill.
    {"[%2147483648d]", {intArg(-42)}, "[-42]", 5},
    {"[%02147483648d]", {intArg(-42)}, "[-42]", 5},
    {"[%-4294967295s]", {strArg("ab")}, "[ab]", 4},
    {"[%4294967296d]", {intArg(5)}, "[5]", 3},
    {"[%04294967299d]", {intArg(-5)}, "[-05]", 5},
    {"[%-4294967300s]", {strArg("ab")}, "[ab  ]", 6},
    {"[%429496729605d]", {intArg(7)}, "[    7]", 7}, // a "0" inside the digits is no flag
};

class FormatCases : public ::testing::TestWithParam<FormatCase> {
  protected:
    // Both tests compare the whole capture, so text left by an earlier test would fail this one.
    void SetUp() override { consoleBytes().clear(); }
};

TEST_P(FormatCases, SprintfStoresTextAndNulOnly) {
    const FormatCase &c = GetParam();
    char buffer[64];
    // No expected output contains '#', so a byte that differs from it was written by the engine,
    // and the NUL checked below cannot be a leftover.
    std::memset(buffer, '#', sizeof buffer);
    const int result = callFormat<3>(
        [&](const char *format, auto... args) { return lpc810::sprintf(buffer, format, args...); },
        c.format, c.args);

    EXPECT_EQ(result, c.result);
    // Taking the length from the row rather than stopping at a NUL makes a NUL stored too early
    // show up as a difference.
    EXPECT_EQ(std::string(buffer, c.output.size()), c.output);
    EXPECT_EQ(buffer[c.output.size()], '\0');
    // For "-42" this covers offsets 4 to 63, 60 bytes that must still be '#'.
    EXPECT_EQ(std::string(buffer + c.output.size() + 1, sizeof buffer - c.output.size() - 1),
              std::string(sizeof buffer - c.output.size() - 1, '#'))
        << "bytes written past the NUL";
    EXPECT_EQ(consoleBytes(), "") << "sprintf sent to the console";
}

TEST_P(FormatCases, PrintfSendsTextToConsole) {
    const FormatCase &c = GetParam();
    const int result = callFormat<3>(
        [](const char *format, auto... args) { return lpc810::printf(format, args...); }, c.format,
        c.args);

    EXPECT_EQ(result, c.result);
    // The comparison covers the full length, so a terminating NUL sent to the console would fail
    // it.
    EXPECT_EQ(consoleBytes(), c.output);
}

// Each row becomes one instance of both tests, named by its index in kCases, so inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, FormatCases, ::testing::ValuesIn(kCases));

} // namespace
