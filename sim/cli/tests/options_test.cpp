/*
 * Checks the option parsers against tables of text they must accept and text they must refuse, and
 * that unescape() undoes escape(). A parser answers refused text with an empty optional, which the
 * bad cases look for; the good cases compare the parsed fields. The tests share no state and need
 * no board.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace lpc810cli {
namespace {

// A duration is plain decimal digits with a unit: no sign, space or exponent. 1.5min is 1.5 * 60 =
// 90 s, while 300000h would be 1.08e9 s and so lies past the limit of 1e9 s.
TEST(Options, Durations) {
    const struct {
        std::string text;
        std::optional<double> seconds;
    } cases[] = {
        {"500ms", 0.5},
        {"100us", 100e-6},
        {"us", std::nullopt},
        {"3s", 3.0},
        {"1.5min", 90.0},
        {"2h", 7200.0},
        {"0s", 0.0},
        {"1000000000s", 1e9}, // the longest run
        {"3", std::nullopt},
        {"s", std::nullopt},
        {"-1s", std::nullopt},
        {"3 s", std::nullopt},
        {"1e3s", std::nullopt},
        {"2d", std::nullopt},
        {"", std::nullopt},
        {".s", std::nullopt},
        {"1.2.3s", std::nullopt},
        // past the longest run, and far past what a double holds
        {"300000h", std::nullopt},
        {std::string(400, '9') + "s", std::nullopt},
    };
    // Comparing the optionals themselves covers both kinds of case: two empty ones are equal, and
    // an empty one never equals a value.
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
    // `z` has a level of its own, -1, apart from the driven levels 0 and 1.
    EXPECT_EQ(z->level, -1);
    // Each text breaks one rule, such as a pin past PIO0_5, a level other than 0, 1 or z, a
    // missing time, or characters left over after the level.
    for (const char *bad : {"PIO0_6=0@1s", "PIO0_1=2@1s", "PIO0_1=0", "PIO0_1@1s=0", "PIO0_1=0@x",
                            "PIO0_12=0@1s", "PIO0_1=00@1s", "PIO0_1=1z@1s", "pio0_1=0@1s"})
        EXPECT_FALSE(parseDrive(bad)) << bad;
    // Pin names whole: PIO0_12 is not PIO0_1.
    for (const char *bad : {"PIO0_12", "PIO0_1x", "PIO0_", "PIO1_1", " PIO0_1"})
        EXPECT_FALSE(parsePin(bad)) << bad;
    EXPECT_EQ(parsePin("PIO0_5"), 5u);
}

TEST(Options, VoltageDrives) {
    const struct {
        const char *text;
        int level;
        double seconds, volts;
        const char *series;
    } good[] = {
        {"PIO0_1=1.25V@0.5s", PinDrive::kVolts, 0.5, 1.25, ""},
        {"PIO0_0=800mV@20ms", PinDrive::kVolts, 0.02, 0.8, ""},
        {"PIO0_1=0V@0s", PinDrive::kVolts, 0, 0, ""},
        {"PIO0_1=5V@1s", PinDrive::kVolts, 1, 5, ""},
        {"PIO0_1=ramp.csv", PinDrive::kSeries, 0, 0, "ramp.csv"},
        {"PIO0_1=runs/a@b.csv", PinDrive::kSeries, 0, 0, "runs/a@b.csv"},
    };
    for (const auto &c : good) {
        auto d = parseDrive(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->level, c.level) << c.text;
        // 800mV has to be scaled to 0.8, and the scaled double may differ from the literal in its
        // last bits, so the comparison allows for rounding.
        EXPECT_DOUBLE_EQ(d->seconds, c.seconds) << c.text;
        EXPECT_DOUBLE_EQ(d->volts, c.volts) << c.text;
        EXPECT_EQ(d->series, c.series) << c.text;
    }
    // With 0V and 5V accepted above, 5.1V and -1V mark the two ends of the range. A bare 1.25 is
    // refused because a voltage needs its unit.
    for (const char *bad : {"PIO0_1=1.25@1s", "PIO0_1=5.1V@1s", "PIO0_1=-1V@1s", "PIO0_1=V@1s",
                            "PIO0_1=1.25V", "PIO0_1=1.25kV@1s", "PIO0_1=1e0V@1s", "PIO0_1=ramp.txt",
                            "PIO0_1=.csv", "PIO0_6=ramp.csv"})
        EXPECT_FALSE(parseDrive(bad)) << bad;
}

TEST(Options, EscapedForPrinting) {
    // What unescape reads back, control characters and bytes from 0x7F on as \xNN.
    for (std::string text : {std::string("a\nb\r\t\\"), std::string("A~\0z", 4)})
        EXPECT_EQ(unescape(escape(text)), text) << escape(text);
    // Printed raw, the bytes ESC [2J would clear a terminal; escaped, 0x1b becomes the four
    // characters \x1b and the rest stays readable.
    EXPECT_EQ(escape("loop in \x1b[2Jevil\x7f\xff"), "loop in \\x1b[2Jevil\\x7f\\xff");
}

TEST(Options, Frames) {
    using P = lpc810sim::FrameFormat::Parity;
    const struct {
        const char *text;
        unsigned data;
        P parity;
        unsigned stop;
    } good[] = {{"8N1", 8, P::None, 1}, {"7E2", 7, P::Even, 2}, {"9O1", 9, P::Odd, 1}};
    for (const auto &c : good) {
        auto f = parseFrame(c.text);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->dataBits, c.data) << c.text;
        EXPECT_EQ(f->parity, c.parity) << c.text;
        EXPECT_EQ(f->stopBits, c.stop) << c.text;
    }
    // The letter must be a capital and the text exactly three characters long, so "8n1", "8N" and
    // "8N11" all fail.
    for (const char *bad : {"6N1", "8X1", "8N3", "8n1", "8N", "8N11", ""})
        EXPECT_FALSE(parseFrame(bad)) << bad;
}

TEST(Options, SendsWithEscapes) {
    // The doubled backslashes leave the escapes for parseSend() to decode: it gets a backslash and
    // an n and must return one newline byte. The bytes are a std::string so that the zero byte
    // counts, and an empty send such as "@0s" is valid.
    const struct {
        const char *text;
        std::string bytes;
        double seconds;
    } good[] = {
        {"abc\\n@0.1s", "abc\n", 0.1},
        {"\\r\\t\\\\@1ms", "\r\t\\", 0.001},
        {"\\x00\\xfF@2s", std::string("\0\xff", 2), 2},
        {"a@b@3s", "a@b", 3}, // split at the last @
        {"@0s", "", 0},
    };
    for (const auto &c : good) {
        auto s = parseSend(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->bytes, c.bytes) << c.text;
        EXPECT_EQ(s->seconds, c.seconds) << c.text;
    }
    // An escape must be known and complete: \q is not one, \x4 lacks its second hex digit, and a
    // backslash right before the last @ has nothing to escape.
    for (const char *bad : {"abc", "abc@", "abc@1", "a\\qb@1s", "a\\x4@1s", "a\\xg0@1s", "a\\@1s"})
        EXPECT_FALSE(parseSend(bad)) << bad;
}

TEST(Options, SerialChannels) {
    EXPECT_EQ(parseSerial("stdio")->kind, SerialSpec::Kind::Stdio);
    EXPECT_EQ(parseSerial("pty")->kind, SerialSpec::Kind::Pty);
    auto tcp = parseSerial("tcp:5555");
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->kind, SerialSpec::Kind::Tcp);
    EXPECT_EQ(tcp->port, 5555);
    // 0 and 65535 are the ends of the accepted port range; 65536 is refused below.
    EXPECT_EQ(parseSerial("tcp:0")->port, 0);
    EXPECT_EQ(parseSerial("tcp:65535")->port, 65535);
    EXPECT_FALSE(tcp->wait);
    auto waiting = parseSerial("tcp:5555,wait");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->port, 5555);
    EXPECT_TRUE(waiting->wait);
    // The twenty-digit port must be refused rather than wrap round to some valid number. Only a
    // tcp line takes ",wait", and only once.
    for (const char *bad : {"tcp", "tcp:", "tcp:65536", "tcp:-1", "tcp:80x", "udp:5", "file",
                            "tcp:99999999999999999999", "tcp:,wait", "tcp:5555,", "tcp:5555,nowait",
                            "tcp:5555,wait,wait", "pty,wait"})
        EXPECT_FALSE(parseSerial(bad)) << bad;
}

} // namespace
} // namespace lpc810cli
