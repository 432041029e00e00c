/*
 * Checks that state saved through StateIo comes back equal, that bytes which do not fit the layout
 * are refused with an exact message, and that scheduled events survive a load. Part and save serve
 * the first two tests: one state method both writes and reads, depending on whether the StateIo
 * was built on a vector or on a const span. finish comes after the last load and reports bytes
 * left over.
 */
#include "scheduler.h"
#include "state_io.h"

#include <gtest/gtest.h>

using lpc810sim::Event;
using lpc810sim::Scheduler;
using lpc810sim::StateError;
using lpc810sim::StateIo;

namespace {

struct Part {
    uint32_t word = 0;
    bool flag = false;
    double volts = 0;
    std::array<uint8_t, 3> bytes{};
    std::vector<uint16_t> fifo;
    std::deque<std::string> lines;
    std::optional<double> threshold;
    enum class Mode : uint8_t { Off, On } mode = Mode::Off;
    void state(StateIo &io) {
        io.section("part");
        io(word, flag, volts, bytes, fifo, lines, threshold, mode);
    }
    bool operator==(const Part &) const = default;
};

std::vector<uint8_t> save(Part &p) {
    std::vector<uint8_t> out;
    StateIo io(out);
    p.state(io);
    return out;
}

TEST(StateIo, LoadsWhatWasSaved) {
    Part a{0xDEADBEEF, true, 1.25, {1, 2, 3}, {7, 8}, {"one", "two"}, 0.5, Part::Mode::On};
    std::vector<uint8_t> bytes = save(a);
    // Each field starts out different from `a`, with a longer fifo and an empty threshold, so the
    // load has to replace what is there, not add to it.
    Part b{1, false, 9, {}, {1, 2, 3, 4}, {"x"}, std::nullopt, Part::Mode::Off};
    StateIo io{std::span<const uint8_t>(bytes)};
    b.state(io);
    io.finish();
    EXPECT_EQ(a, b);
    // And an empty optional over a present one.
    a.threshold.reset();
    bytes = save(a);
    StateIo again{std::span<const uint8_t>(bytes)};
    b.state(again);
    EXPECT_EQ(a, b);
}

TEST(StateIo, RefusesBytesOfAnotherLayout) {
    Part a;
    std::vector<uint8_t> bytes = save(a);
    struct {
        std::vector<uint8_t> bytes;
        const char *error;
    } cases[] = {
        {{bytes.begin(), bytes.end() - 1}, "the snapshot ends early"},
        {[&] {
             auto b = bytes;
             b.push_back(0);
             return b;
         }(),
         "the snapshot has 1 bytes more than the board"},
        {[&] {
             auto b = bytes;
             b[8] = 'q'; // the section's name after its length
             return b;
         }(),
         "the snapshot has \"qart\" where the board has part"},
    };
    for (auto &c : cases) {
        Part b;
        StateIo io{std::span<const uint8_t>(c.bytes)};
        try {
            b.state(io);
            io.finish();
            ADD_FAILURE() << "no error for: " << c.error;
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(StateIo, AnEventComesBackDueOrIdle) {
    Scheduler scheduler;
    std::vector<uint64_t> fired;
    Event first(scheduler, [&](uint64_t at) { fired.push_back(at); });
    Event second(scheduler, [&](uint64_t at) { fired.push_back(at + 1000); });
    first.schedule(50);
    std::vector<uint8_t> bytes;
    StateIo out(bytes);
    out(scheduler, first, second);

    scheduler.advanceTo(10);
    // Moves both events away from what was saved: a load that left second due at 20 would put 1020
    // into fired, and one that left first cancelled would leave out 50.
    first.cancel();
    second.schedule(20);
    StateIo in{std::span<const uint8_t>(bytes)};
    in(scheduler, first, second);
    in.finish();
    EXPECT_FALSE(second.pending());
    scheduler.advanceTo(100);
    EXPECT_EQ(fired, std::vector<uint64_t>{50});
}

} // namespace
