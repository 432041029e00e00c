#include "shown_once.h"

#include <gtest/gtest.h>

#include <string>

namespace gdb {
namespace {

using lpc810sim::Terminal;

// The terminal's count as a board going back and forth has it, a character or an error at each:
// what reaches the host.
TEST(ShownOnce, PassesOnWhatTheHostHasNotHad) {
    uint64_t count = 0;
    std::string host;
    Terminal::Hooks hooks =
        shownOnce([&] { return count; }, {[&](uint8_t b, double) { host += char(b); },
                                          [&](Terminal::Error, double) { host += '!'; }});
    struct Received {
        uint64_t count;
        char what; // '!': an error
    };
    for (Received r : {Received{1, 'a'},
                       {2, 'b'},
                       {3, '!'},
                       {1, 'a'},
                       {2, 'b'},
                       {3, '!'},
                       {4, 'c'},
                       {2, 'b'},
                       {5, 'd'}}) {
        count = r.count;
        if (r.what == '!')
            hooks.error(Terminal::Error::Framing, 0);
        else
            hooks.byte(uint8_t(r.what), 0);
    }
    EXPECT_EQ(host, "ab!cd");
}

} // namespace
} // namespace gdb
