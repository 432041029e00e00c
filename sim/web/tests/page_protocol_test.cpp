#include "page_protocol.h"

#include <gtest/gtest.h>

namespace lpc810web {
namespace {

using Kind = Command::Kind;

TEST(PageProtocol, Commands) {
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
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, g.kind);
        EXPECT_EQ(c->pin, g.pin);
        EXPECT_EQ(c->text, g.text);
        EXPECT_EQ(c->speed, g.speed);
    }
    const char *const bad[] = {
        "",          "press",       "press PIO0_6", "press PIO0_", "press pio0_1", "press PIO0_1 ",
        "release",   "send",        "send ",        "reset now",   "pause ",       "Run",
        "speed",     "speed 0",     "speed -1",     "speed nan",   "speed inf",    "speed 101",
        "speed 1e3", "speed 1.2.3", "speed .",      "jump 0x100",  " reset",
    };
    for (const char *message : bad)
        EXPECT_FALSE(parseCommand(message)) << '"' << message << '"';
}

TEST(PageProtocol, JsonStringCarriesEveryByte) {
    EXPECT_EQ(jsonString("Hello, LPC810!\n"), "\"Hello, LPC810!\\u000a\"");
    EXPECT_EQ(jsonString(std::string("\0\x7F\x80\xFF", 4)), "\"\\u0000\\u007f\\u0080\\u00ff\"");
    EXPECT_EQ(jsonString("say \"\\\""), "\"say \\\"\\\\\\\"\"");
}

TEST(PageProtocol, OnlyThePagesOwnOriginAndHost) {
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
