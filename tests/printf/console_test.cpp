// putchar and puts hand every byte to UART0 unchanged, and nothing else.
#include "console_capture.h"
#include "printf-retarget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Console : public ::testing::Test {
  protected:
    // The captured bytes live in one static string shared by the tests, so each starts by emptying
    // it.
    void SetUp() override { consoleBytes().clear(); }
};

TEST_F(Console, PutcharSendsEachOfTheByteCodesOnce) {
    // An int counter can reach 256 and end the loop. Code 0 is included, as a std::string holds a
    // NUL like any other byte.
    for (int code = 0; code < 256; ++code) {
        consoleBytes().clear();
        lpc810::putchar(static_cast<char>(code));
        EXPECT_EQ(consoleBytes(), std::string(1, static_cast<char>(code))) << "code " << code;
    }
}

TEST_F(Console, PutsSendsTheStringWithoutLineEnding) {
    std::string long_text;
    for (int i = 0; i < 1000; ++i)
        long_text += static_cast<char>('a' + i % 26);
    // Unlike the C library's puts, this one adds no newline, so the empty string must send nothing
    // at all.
    const std::string cases[] = {"", "ab\n", "\x01\x7f\x80\xff", long_text};
    for (const std::string &text : cases) {
        consoleBytes().clear();
        EXPECT_EQ(lpc810::puts(text.c_str()), 0) << "length " << text.size();
        EXPECT_EQ(consoleBytes(), text) << "length " << text.size();
    }
}

} // namespace
