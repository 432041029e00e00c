#pragma once

#include "state_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lpc810sim {

template <class T>
std::vector<uint8_t> savedState(T &t) {
    std::vector<uint8_t> bytes;
    StateIo io(bytes);
    t.state(io);
    return bytes;
}

template <class T>
void loadState(T &t, const std::vector<uint8_t> &bytes) {
    StateIo io{std::span<const uint8_t>(bytes)};
    t.state(io);
    io.finish();
}

// A bench taken through `before`, saved, and loaded into a fresh one goes on through `after` as
// the first one does: the same `log` from then on and the same state at the end. A Bench is a
// block or part with what drives it, a state() of the lot and a `log` of what it does.
// `made` are the benches' constructor's arguments.
template <class Bench, class... Made>
void expectResumes(const std::function<void(Bench &)> &before,
                   const std::function<void(Bench &)> &after, const Made &...made) {
    Bench a(made...);
    before(a);
    std::vector<uint8_t> bytes = savedState(a);
    Bench b(made...);
    loadState(b, bytes);
    EXPECT_EQ(savedState(b), bytes) << "loaded as saved";
    a.log.clear();
    after(a);
    after(b);
    EXPECT_FALSE(a.log.empty()) << "nothing happened after the load";
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(savedState(a), savedState(b));
}

} // namespace lpc810sim
