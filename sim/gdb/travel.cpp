#include "travel.h"

#include <algorithm>

namespace gdb {

namespace {

using lpc810sim::History;
using lpc810sim::Simulator;

// A reverse step re-executes to this many cycles before the point in one run and steps the rest,
// keeping each step's point for the reverse steps that follow.
constexpr uint64_t kNear = 256;

} // namespace

Travel::Travel(Simulator &sim, std::function<void(Armed)> arm, size_t budget)
    : sim_(sim), arm_(std::move(arm)), history_(budget) {
    changed();
}

void Travel::journal(Inputs inputs) {
    inputs_ = std::move(inputs);
    history_.clear();
    changed();
}

void Travel::record() {
    if (now() >= history_.last().cycle + kInterval)
        history_.add(snapshot(false));
}

void Travel::changed() {
    recent_.clear();
    history_.add(snapshot(true));
}

History::Snapshot Travel::snapshot(bool barrier) {
    return {now(), sim_.seconds(), sim_.saveState(), barrier, inputs_.mark ? inputs_.mark() : 0};
}

// The board as it was, and the inputs from outside it had from then on given again.
void Travel::load(const History::Snapshot &snapshot) {
    sim_.loadState(snapshot.bytes);
    if (inputs_.replayFrom)
        inputs_.replayFrom(snapshot.inputs);
}

// Where the debugger changed the board, the run going forward again takes the change.
void Travel::crossed(const History::Snapshot *barrier) {
    if (barrier != nullptr && now() == barrier->cycle)
        load(*barrier);
}

// To `cycle` or `seconds`, or the next snapshot due or debugger's change if earlier.
Simulator::Result Travel::runTo(uint64_t cycle, double seconds) {
    const History::Snapshot *barrier = history_.barrierAfter(now());
    uint64_t goal = std::min(cycle, std::max(now(), history_.last().cycle) + kInterval);
    Simulator::Result result =
        sim_.runToCycle(barrier ? std::min(goal, barrier->cycle) : goal, seconds);
    crossed(barrier);
    record();
    return result;
}

Simulator::Result Travel::run(double seconds) {
    return runTo(lpc810sim::kNever, seconds);
}

Simulator::Result Travel::step() {
    const History::Snapshot *barrier = history_.barrierAfter(now());
    Simulator::Result result = sim_.step();
    crossed(barrier);
    return result;
}

void Travel::forwardTo(uint64_t cycle) {
    for (uint64_t before = now(); now() < cycle; before = now())
        if (runTo(cycle, Simulator::kForever) != Simulator::Result::Reached || now() == before)
            return;
}

// The points of the steps from the snapshot before `end` up to it, the last kNear cycles or
// more of them; a run that lands on `end` itself goes again from further back.
void Travel::stepsBefore(const History::Snapshot &from, uint64_t end) {
    recent_.clear();
    for (uint64_t near = kNear; recent_.empty(); near *= 4) {
        load(from);
        if (end - from.cycle > near)
            sim_.runToCycle(end - near);
        while (now() < end) {
            recent_.push_back(snapshot(false));
            if (step() != Simulator::Result::Reached)
                break;
        }
    }
    recentEnd_ = end;
}

bool Travel::stepBack() {
    uint64_t end = now();
    auto known = std::find_if(recent_.begin(), recent_.end(),
                              [&](const History::Snapshot &p) { return p.cycle >= end; });
    bool cached = !recent_.empty() &&
                  (end == recentEnd_ ||
                   (known != recent_.end() && known->cycle == end && known != recent_.begin()));
    if (!cached) {
        const History::Snapshot *from = history_.before(end);
        if (from == nullptr)
            return false;
        arm_(Armed::None);
        stepsBefore(*from, end);
        arm_(Armed::All);
        known = recent_.end();
    }
    load(*(known - 1));
    return true;
}

size_t Travel::scan(uint64_t end, size_t upTo, Simulator::Result &last) {
    size_t hits = 0;
    for (;;) {
        arm_(Armed::All);
        Simulator::Result result = sim_.runToCycle(end);
        if (result == Simulator::Result::Fault)
            continue;
        // A run that reaches `end` stops there before the instruction at it.
        if (result != Simulator::Result::Break && result != Simulator::Result::Watch)
            return hits;
        last = result;
        if (++hits == upTo)
            return hits;
        // Past the point's instruction: a watched access stopped before it, and runs whole now.
        arm_(Armed::Breakpoints);
        if (sim_.step() != Simulator::Result::Reached)
            return hits;
    }
}

std::optional<Simulator::Result> Travel::continueBack(const std::function<bool()> &interrupted) {
    recent_.clear();
    uint64_t end = now();
    Simulator::Result last = Simulator::Result::Reached;
    for (const History::Snapshot *from = history_.before(end); from != nullptr;
         from = history_.before(end)) {
        load(*from);
        if (size_t hits = scan(end, 0, last)) {
            load(*from);
            scan(end, hits, last);
            // GDB steps a watched access backwards to undo it: stop after it.
            if (last == Simulator::Result::Watch) {
                arm_(Armed::Breakpoints);
                sim_.step();
            }
            arm_(Armed::All);
            return last;
        }
        end = from->cycle;
        if (interrupted()) {
            load(*from);
            arm_(Armed::All);
            return Simulator::Result::Halted;
        }
    }
    load(history_.first());
    arm_(Armed::All);
    return std::nullopt;
}

void Travel::goTo(uint64_t cycle) {
    cycle = std::max(cycle, history_.first().cycle);
    recent_.clear();
    arm_(Armed::None);
    if (const History::Snapshot *from = history_.before(cycle + 1);
        cycle < now() || from->cycle > now())
        load(*from);
    forwardTo(cycle);
    arm_(Armed::All);
}

void Travel::goToSeconds(double seconds) {
    seconds = std::max(seconds, history_.first().seconds);
    recent_.clear();
    arm_(Armed::None);
    if (const History::Snapshot *from = history_.atOrBefore(seconds);
        seconds < sim_.seconds() || from->seconds > sim_.seconds())
        load(*from);
    while (sim_.seconds() < seconds) {
        double before = sim_.seconds();
        if (run(seconds) != Simulator::Result::Reached || sim_.seconds() == before)
            break;
    }
    arm_(Armed::All);
}

} // namespace gdb
