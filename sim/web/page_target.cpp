/*
 * Carries out a debugger's requests on the board that the page's loop is running at the same time.
 * Short requests go through held(), which makes the BoardTarget on first use and returns the
 * lambda's result. resume() uses held() only around the run: in between, it leaves the chip to the
 * page's loop and polls for a stop or an interrupt.
 */
#include "page_target.h"

namespace lpc810web {

namespace {

using lpc810sim::Simulator;

// How often a continue looks at the debugger's connection for a Ctrl-C.
constexpr double kPollSeconds = 0.005;
constexpr unsigned kSigInt = 2;

} // namespace

PageTarget::~PageTarget() {
    // points_ gains entries only through held(), which has made target_ by then, so the loop never
    // uses an empty target_. The points go first because removing them needs the target.
    board_.release([this] {
        for (auto [type, address, length] : points_)
            target_->removePoint(type, address, length);
        target_.reset(); // HardFault runs its handler again
    });
}

uint32_t PageTarget::readRegister(unsigned n) {
    return held([&](gdb::BoardTarget &t) { return t.readRegister(n); });
}

void PageTarget::writeRegister(unsigned n, uint32_t value) {
    // held() keeps the result in a std::optional, which cannot hold void, hence the dummy true.
    held([&](gdb::BoardTarget &t) {
        t.writeRegister(n, value);
        return true;
    });
}

bool PageTarget::readMemory(uint32_t address, uint8_t *data, size_t length) {
    return held([&](gdb::BoardTarget &t) { return t.readMemory(address, data, length); });
}

bool PageTarget::writeMemory(uint32_t address, const uint8_t *data, size_t length) {
    return held([&](gdb::BoardTarget &t) { return t.writeMemory(address, data, length); });
}

bool PageTarget::insertPoint(Point type, uint32_t address, uint32_t length) {
    return held([&](gdb::BoardTarget &t) {
        bool done = t.insertPoint(type, address, length);
        // Only points the target accepted are remembered for the destructor to remove.
        if (done)
            points_.emplace(type, address, length);
        return done;
    });
}

bool PageTarget::removePoint(Point type, uint32_t address, uint32_t length) {
    return held([&](gdb::BoardTarget &t) {
        points_.erase({type, address, length});
        return t.removePoint(type, address, length);
    });
}

gdb::Stop PageTarget::step() {
    return held([](gdb::BoardTarget &t) { return t.step(); });
}

gdb::Stop PageTarget::resume(const std::function<bool()> &interrupted) {
    // A stop returned here answers the continue at once, and the page's loop is not given the
    // chip.
    if (std::optional<gdb::Stop> first =
            held([](gdb::BoardTarget &t) { return t.leaveBreakpoint(); }))
        return *first;
    board_.resumeForDebugger();
    for (;;) {
        if (std::optional<Simulator::Result> result = board_.awaitStop(kPollSeconds)) {
            if (*result != Simulator::Result::Halted)
                return held([&](gdb::BoardTarget &t) { return t.stopFor(*result); });
            gdb::Stop paused;
            paused.signal = kSigInt;
            paused.message = "halted from the page\n";
            return paused;
        }
        // If interruptForDebugger() returns false, the loop goes back to awaitStop() for the
        // result.
        if (interrupted() && board_.interruptForDebugger()) {
            gdb::Stop stop;
            stop.signal = kSigInt;
            return stop;
        }
    }
}

void PageTarget::reset() {
    held([](gdb::BoardTarget &t) {
        t.reset();
        return true;
    });
}

std::string PageTarget::monitor(const std::string &command) {
    return held([&](gdb::BoardTarget &t) { return t.monitor(command); });
}

void serveDebuggers(Board &board, gdb::Server &server, const std::function<bool()> &quit,
                    const gdb::BoardTarget::Snapshots &snapshots) {
    // Each round's target is destroyed, letting go of the board, before the next is made.
    for (;;) {
        PageTarget target(board, snapshots);
        if (server.serve(target, quit) == gdb::Server::End::Quit)
            return;
    }
}

} // namespace lpc810web
