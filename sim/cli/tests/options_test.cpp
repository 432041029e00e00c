#include "options.h"

#include <gtest/gtest.h>

namespace lpc810cli {
namespace {

TEST(Options, Durations) {
    const struct {
        std::string text;
        std::optional<double> seconds;
    } cases[] = {
        {"500ms", 0.5},         {"3s", 3.0},           {"1.5min", 90.0},
        {"2h", 7200.0},         {"0s", 0.0},           {"3", std::nullopt},
        {"s", std::nullopt},    {"-1s", std::nullopt}, {"3 s", std::nullopt},
        {"1e3s", std::nullopt}, {"2d", std::nullopt},  {"", std::nullopt},
        {".s", std::nullopt},   {"1.2.3s", std::nullopt},
        // past the longest run, and far past what a double holds
        {"300000h", std::nullopt}, {std::string(400, '9') + "s", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseDuration(c.text), c.seconds) << c.text;
}

TEST(Options, PinDrives) {
    auto d = parseDrive("PIO0_1=0@1.5s");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pin, 1u);
    EXPECT_EQ(d->level, 0);
    EXPECT_EQ(d->seconds, 1.5);
    auto z = parseDrive("PIO0_5=z@20ms");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->level, -1);
    for (const char *bad : {"PIO0_6=0@1s", "PIO0_1=2@1s", "PIO0_1=0", "PIO0_1@1s=0", "PIO0_1=0@x"})
        EXPECT_FALSE(parseDrive(bad)) << bad;
}

TEST(Options, Escapes) {
    const struct {
        const char *text;
        std::optional<std::string> result;
    } cases[] = {
        {"abc", "abc"},
        {"a\\nb\\r\\t", "a\nb\r\t"},
        {"\\\\", "\\"},
        {"\\x41\\x7e\\x00z", std::string("A~\0z", 4)},
        {"\\q", std::nullopt},
        {"end\\", std::nullopt},
        {"\\x4", std::nullopt},
        {"\\xg1", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unescape(c.text), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(unescape(escape(*c.result)), c.result) << "round trip of " << c.text;
        }
    }
    EXPECT_EQ(escape("loop in \x1b[2Jevil\xff"), "loop in \\x1b[2Jevil\\xff");
}

} // namespace
} // namespace lpc810cli
