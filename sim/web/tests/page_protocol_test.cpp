/*
 * Runs tables of messages through the page's text protocol and compares each outcome with the row.
 * parseCommand turns a message into an optional Command, or into nothing and, if the caller passes
 * a string for it, a reason to show. jsonString makes the text that goes back to a page, and
 * allowedOrigin and allowedHost decide from a header's value and the port who may talk to the
 * server. These are plain calls with no server or board behind them, so the rows are independent
 * and their order does not matter.
 */
#include "page_protocol.h"

#include <gtest/gtest.h>

namespace lpc810web {
namespace {

using Kind = Command::Kind;

TEST(PageProtocol, Commands) {
    // Fields a command does not use are compared too, so they must keep their defaults: pin 0,
    // empty text, speed 1. One space ends the word "send" and the rest is text as it stands:
    // "send" with two spaces sends one space, and a newline at the end is kept.
    const struct {
        const char *message;
        Kind kind;
        unsigned pin;
        const char *text;
        double speed;
    } good[] = {
        {"press PIO0_1", Kind::Press, 1, "", 1},
        {"release PIO0_5", Kind::Release, 5, "", 1},
        {"send hello world\n", Kind::Send, 0, "hello world\n", 1},
        {"send  ", Kind::Send, 0, " ", 1},
        {"reset", Kind::Reset, 0, "", 1},
        {"pause", Kind::Pause, 0, "", 1},
        {"run", Kind::Run, 0, "", 1},
        {"step", Kind::Step, 0, "", 1},
        {"speed 0.5", Kind::Speed, 0, "", 0.5},
        {"speed 100", Kind::Speed, 0, "", 100},
        {"speed 0.001", Kind::Speed, 0, "", 0.001},
    };
    for (const auto &g : good) {
        SCOPED_TRACE(g.message);
        auto c = parseCommand(g.message);
        // An ASSERT, as the lines below dereference the result; a failure here ends the test and
        // leaves the later rows untried.
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, g.kind);
        EXPECT_EQ(c->pin, g.pin);
        EXPECT_EQ(c->text, g.text);
        EXPECT_EQ(c->speed, g.speed);
    }
    // The whole message must match, including case and spaces: one space too many before or after
    // is refused. "send" followed by a single space has no text left to send. A speed must be
    // above 0 and at most 100, in plain decimals.
    const char *const bad[] = {
        "",          "press",       "press PIO0_6", "press PIO0_", "press pio0_1", "press PIO0_1 ",
        "release",   "send",        "send ",        "reset now",   "pause ",       "Run",
        "speed",     "speed 0",     "speed -1",     "speed nan",   "speed inf",    "speed 101",
        "speed 1e3", "speed 1.2.3", "speed .",      "jump 0x100",  " reset",
    };
    for (const char *message : bad)
        EXPECT_FALSE(parseCommand(message)) << '"' << message << '"';
}

// A part's name comes first and may hold spaces; its argument is the last word. A bad argument
// says what the command takes.
TEST(PageProtocol, CommandsOnParts) {
    // The split is at the last space: "part-release my expander P7" gives the part "my expander"
    // and pin 7. Both ends of the range, -55 and 125, are accepted.
    const struct {
        const char *message;
        Kind kind;
        const char *part;
        unsigned pin;
        double celsius;
    } good[] = {
        {"part-press io P4", Kind::PartPress, "io", 4, 0},
        {"part-release my expander P7", Kind::PartRelease, "my expander", 7, 0},
        {"part-press io P0", Kind::PartPress, "io", 0, 0},
        {"temperature room -10.5", Kind::Temperature, "room", 0, -10.5},
        {"temperature room 125", Kind::Temperature, "room", 0, 125},
        {"temperature the room -55", Kind::Temperature, "the room", 0, -55},
    };
    for (const auto &g : good) {
        SCOPED_TRACE(g.message);
        auto c = parseCommand(g.message);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, g.kind);
        EXPECT_EQ(c->part, g.part);
        EXPECT_EQ(c->pin, g.pin);
        EXPECT_EQ(c->celsius, g.celsius);
    }
    const char *const kPinWhy = "give an expander's name and its pin, P0 to P7";
    const char *const kCelsiusWhy = "give a sensor's name and deg C, -55 to 125";
    // Two spaces after the command leave an empty name, which is refused, as is a space after the
    // pin. 1e2 would be 100 and in range, so it is the notation that is refused.
    const struct {
        const char *message, *why;
    } bad[] = {
        {"part-press io P8", kPinWhy},
        {"part-press io p1", kPinWhy},
        {"part-press P1", kPinWhy},
        {"part-press  P1", kPinWhy},
        {"part-release io P1 ", kPinWhy},
        {"part-press", kPinWhy},
        {"temperature room", kCelsiusWhy},
        {"temperature room abc", kCelsiusWhy},
        {"temperature room 125.5", kCelsiusWhy},
        {"temperature room -56", kCelsiusWhy},
        {"temperature room 1e2", kCelsiusWhy},
        {"temperature room nan", kCelsiusWhy},
        {"temperature room --1", kCelsiusWhy},
        {"temperature room -", kCelsiusWhy},
        {"temperature  20", kCelsiusWhy},
    };
    for (const auto &b : bad) {
        // Fresh for each row, so a reason left from the row before cannot pass for this one.
        std::string why;
        EXPECT_FALSE(parseCommand(b.message, &why)) << b.message;
        std::string message = b.message;
        // The reason starts with the command's own word. For "part-press" alone find gives npos,
        // and substr then takes the whole message.
        EXPECT_EQ(why, message.substr(0, message.find(' ')) + ": " + b.why) << b.message;
    }
    std::string why;
    EXPECT_FALSE(parseCommand("jump 0x100", &why));
    EXPECT_EQ(why, "") << "not a command at all: the server says so";
}

// A voltage on a pin, from 0 to the supply the server gives; anything else says what it takes.
TEST(PageProtocol, VoltsOnAPin) {
    // The supply itself is still allowed: 3.3 at 3.3 V and 1.8 at 1.8 V.
    const struct {
        const char *message;
        double vdd;
        unsigned pin;
        double volts;
    } good[] = {
        {"volts PIO0_0 1.25", 3.3, 0, 1.25},
        {"volts PIO0_1 0", 3.3, 1, 0},
        {"volts PIO0_5 3.3", 3.3, 5, 3.3},
        {"volts PIO0_0 1.8", 1.8, 0, 1.8},
    };
    for (const auto &g : good) {
        SCOPED_TRACE(g.message);
        auto c = parseCommand(g.message, nullptr, g.vdd);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, Kind::Volts);
        EXPECT_EQ(c->pin, g.pin);
        EXPECT_EQ(c->volts, g.volts);
    }
    // 2 V is refused here for the 1.8 V supply alone, and the reason names the limit that applied.
    // A unit after the number or a second space before it is refused too.
    const struct {
        const char *message;
        double vdd;
        const char *why;
    } bad[] = {
        {"volts PIO0_0 3.31", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_0 2", 1.8, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 1.8 V"},
        {"volts PIO0_0 -0.1", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_6 1", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_0", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts 1.25", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_0 1.25V", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_0 nan", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts PIO0_0  1", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
        {"volts", 3.3, "volts: give a pin, PIO0_0 to PIO0_5, and 0 to 3.3 V"},
    };
    for (const auto &b : bad) {
        std::string why;
        EXPECT_FALSE(parseCommand(b.message, &why, b.vdd)) << b.message;
        EXPECT_EQ(why, b.why) << b.message;
    }
}

TEST(PageProtocol, JsonStringCarriesEveryByte) {
    EXPECT_EQ(jsonString("Hello, LPC810!\n"), "\"Hello, LPC810!\\u000a\"");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. Bytes from 0x7F up are escaped one by one, so input that is not valid UTF-8 still gives
    // plain ASCII.
    EXPECT_EQ(jsonString(std::string("\0\x7F\x80\xFF", 4)), "\"\\u0000\\u007f\\u0080\\u00ff\"");
    // The input is say "\" and each quote and backslash in it gains a backslash.
    EXPECT_EQ(jsonString("say \"\\\""), "\"say \\\"\\\\\\\"\"");
}

TEST(PageProtocol, OnlyThePagesOwnOriginAndHost) {
    // Scheme, host and port must all match, over the whole string: the allowed origin as a mere
    // beginning or end of a longer one is not enough.
    const struct {
        const char *origin;
        bool allowed;
    } origins[] = {
        {"", true}, // not a browser
        {"http://127.0.0.1:8810", true},
        {"http://localhost:8810", true},
        {"http://127.0.0.1:8811", false},
        {"https://127.0.0.1:8810", false},
        {"http://evil.example", false},
        {"http://127.0.0.1:8810.evil.example", false},
        {"http://evil.example/http://127.0.0.1:8810", false},
        {"null", false}, // a sandboxed frame or a file
        {"http://127.0.0.1", false},
    };
    for (const auto &o : origins)
        EXPECT_EQ(allowedOrigin(o.origin, 8810), o.allowed) << o.origin;
    // Unlike an origin, an empty host is refused. The port must be there and match in full, as
    // 88100 begins with 8810; the right port under another name does not help.
    const struct {
        const char *host;
        bool allowed;
    } hosts[] = {
        {"127.0.0.1:8810", true}, {"localhost:8810", true},        {"", false},
        {"127.0.0.1", false},     {"rebound.example:8810", false}, {"127.0.0.1:88100", false},
    };
    for (const auto &h : hosts)
        EXPECT_EQ(allowedHost(h.host, 8810), h.allowed) << h.host;
}

} // namespace
} // namespace lpc810web
