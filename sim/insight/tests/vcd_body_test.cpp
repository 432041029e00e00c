// The body of the waveform: what the simulation notes, in whatever order and number, comes out
// of the writing thread as the changes in order of time.
#include "vcd_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace lpc810sim {
namespace {

constexpr unsigned kPin0 = 0, kTxd = VcdBody::kTxd, kRxd = VcdBody::kRxd,
                   kAsleep = VcdBody::kAsleep;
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

// Texts too long for a difference of the whole: the lines from the first that differs.
void expectSameText(const std::string &text, const std::string &expected) {
    size_t at =
        size_t(std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
               text.begin());
    at = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    EXPECT_EQ(text.substr(at, 60), expected.substr(at, 60)) << "from byte " << at;
    EXPECT_EQ(text.size(), expected.size());
}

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

// The clock changes every 5000 notes over a run of many batches, and once just as a batch is
// full, so that the change follows the batch's last note. Each applies from where it was noted
// on, in the batch it came in and no other: batches are used again.
TEST(VcdBody, ClockChangesKeepTheirPlaceOverManyBatches) {
    constexpr uint64_t kBatch = 8192, kNotes = 40 * kBatch;
    Body b;
    Timebase::Mapping clock{0, 0.0, 1'000'000};
    Text expected;
    for (uint64_t i = 1; i <= kNotes; ++i) {
        if (i % 5000 == 0 || i == kBatch + 1) {
            clock = Timebase::Mapping{i, clock.seconds(double(i)), 3'000'000 - clock.hz};
            b.body.timebase(clock);
        }
        b.body.line(kTxd, i % 2 == 1, double(i));
        expected.at(VcdBody::nanoseconds(clock.seconds(double(i)))).set(kTxd, i % 2 == 1);
    }
    expectSameText(b.finish(), expected.text);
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

// Changes written to the file first, so that the ring of changes no longer starts at its
// beginning; then tens of thousands within the reordering window, noted out of order in pairs
// at the same time on two signals, and one nearly as late as an edge may be: more than the ring and
// more than a batch hold, all to come out in order of time, those at the same time in the order
// they were noted.
TEST(VcdBody, ABurstLargerThanEveryBufferWithinTheWindowComesOutInOrder) {
    struct Noted {
        uint64_t ns;
        unsigned signal;
        bool level;
    };
    std::vector<Noted> noted;
    std::array<bool, VcdBody::kSignals> levels{};
    Body b;
    auto edge = [&](unsigned signal, double seconds) {
        levels[signal] = !levels[signal];
        b.body.pin(signal, levels[signal], seconds);
        noted.push_back({VcdBody::nanoseconds(seconds), signal, levels[signal]});
    };
    for (unsigned i = 1; i <= 700; ++i) // written once the burst starts 2 ms later
        edge(kPin0, i * 1e-6);
    constexpr unsigned kBurst = 40000;
    for (unsigned i = 0; i < kBurst; ++i) {
        unsigned pair = i / 2, slot = pair - pair % 16 + 15 - pair % 16; // each 16 backwards
        edge(i % kRxd, 3e-3 + slot * 40e-9);
    }
    edge(kRxd, 3.8e-3 - 0.95e-3); // nearly a millisecond behind the latest
    std::stable_sort(noted.begin(), noted.end(),
                     [](const Noted &a, const Noted &b) { return a.ns < b.ns; });
    Text expected;
    for (size_t i = 0; i < noted.size(); ++i) {
        if (i == 0 || noted[i].ns != noted[i - 1].ns)
            expected.at(noted[i].ns);
        expected.set(noted[i].signal, noted[i].level);
    }
    expectSameText(b.finish(), expected.text);
}

TEST(VcdBody, NothingNotedWritesNothing) {
    Body b;
    uint64_t last = 1;
    EXPECT_EQ(b.finish(&last), "");
    EXPECT_EQ(last, 0u);
}

} // namespace
} // namespace lpc810sim
