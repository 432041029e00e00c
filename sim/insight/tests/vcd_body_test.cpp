// The body of the waveform: what the simulation notes, in whatever order and number, comes out
// of the writing thread as the changes in order of time.
#include "vcd_body.h"

#include <gtest/gtest.h>

#include <string>

namespace lpc810sim {
namespace {

constexpr unsigned kPin0 = 0, kTxd = VcdBody::kTxd, kAsleep = VcdBody::kAsleep;
constexpr unsigned kIrq(unsigned irq) {
    return VcdBody::kIrqs + irq;
}

// A body on a memory stream that starts with every level low and the clock at 1 MHz, so that a
// cycle is a microsecond.
struct Body {
    char *text = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&text, &size);
    VcdBody body{file, {}, Timebase::Mapping{0, 0.0, 1'000'000}};

    ~Body() { std::free(text); }
    std::string finish(uint64_t *lastNs = nullptr) {
        uint64_t last = body.finish();
        if (lastNs)
            *lastNs = last;
        std::fflush(file);
        std::string result(text, size);
        std::fclose(file);
        file = nullptr;
        return result;
    }
};

// The text of changes, built up as the file has it.
struct Text {
    std::string text;
    Text &at(uint64_t ns) {
        text.append("#").append(std::to_string(ns)).append("\n");
        return *this;
    }
    Text &set(unsigned signal, bool level) {
        text.append(1, char('0' + level)).append(1, VcdBody::code(signal)).append("\n");
        return *this;
    }
};

TEST(VcdBody, LateEdgesGoInOrderAndSameTimeKeepsTheOrderOfNoting) {
    Body b;
    b.body.line(kTxd, true, 3.0);    // 3 us
    b.body.pin(kPin0, true, 2e-6);   // made earlier, noted later
    b.body.nvicOrSleep(5, 1, false); // IRQ 0 pending at 5 us...
    b.body.nvicOrSleep(5, 0, false); // ...and taken at once: a pulse of no width
    b.body.pin(kPin0, true, 6e-6);   // no change: not written
    b.body.nvicOrSleep(7, 0, true);  // asleep
    uint64_t last = 0;
    Text expected;
    expected.at(2000).set(kPin0, 1).at(3000).set(kTxd, 1);
    expected.at(5000).set(kIrq(0), 1).set(kIrq(0), 0).at(7000).set(kAsleep, 1);
    EXPECT_EQ(b.finish(&last), expected.text);
    EXPECT_EQ(last, 7000u);
}

TEST(VcdBody, CyclesMapToTimeAsTheClockWasWhenNoted) {
    Body b;
    b.body.nvicOrSleep(10, 0, true); // 10 us at 1 MHz
    // From cycle 20 (20 us) on at 10 MHz.
    b.body.timebase(Timebase::Mapping{20, 20e-6, 10'000'000});
    b.body.nvicOrSleep(30, 0, false); // 21 us
    b.body.line(kTxd, true, 25.0);    // 20.5 us
    EXPECT_EQ(
        b.finish(),
        Text{}.at(10000).set(kAsleep, 1).at(20500).set(kTxd, 1).at(21000).set(kAsleep, 0).text);
}

TEST(VcdBody, EveryChangeOfALongRunArrivesInOrder) {
    // Far more notes than the simulation may keep ahead of the thread, so that it waits for it.
    constexpr unsigned kEdges = 1'000'000;
    Body b;
    for (unsigned i = 1; i <= kEdges; ++i)
        b.body.pin(kPin0, i & 1, i * 1e-6);
    std::string text = b.finish();
    size_t at = 0;
    for (unsigned i = 1; i <= kEdges; ++i) {
        std::string expected = Text{}.at(i * 1000ull).set(kPin0, i & 1).text;
        ASSERT_EQ(text.compare(at, expected.size(), expected), 0) << "edge " << i;
        at += expected.size();
    }
    EXPECT_EQ(at, text.size());
}

TEST(VcdBody, NothingNotedWritesNothing) {
    Body b;
    uint64_t last = 1;
    EXPECT_EQ(b.finish(&last), "");
    EXPECT_EQ(last, 0u);
}

} // namespace
} // namespace lpc810sim
