#pragma once

#include "history.h"
#include "simulator.h"

#include <functional>
#include <optional>
#include <vector>

namespace gdb {

// Reverse execution on a board: snapshots of its run kept in a History, and re-execution from
// the nearest one before a point to reach it exactly. The run is deterministic, so the board
// re-executed from a snapshot goes through the very states it went through before. A point in
// the run is the core's cycle count at an instruction boundary.
class Travel {
  public:
    // What of the debugger's breakpoints and watchpoints is set on the core.
    enum class Armed { None, Breakpoints, All };
    // A snapshot at least this often along the run.
    static constexpr uint64_t kInterval = uint64_t(1) << 20;

    // The inputs from outside as a journal: its place now, and re-execution from a place on,
    // each input given again at its cycle. Without them only inputs set out in advance are seen.
    struct Inputs {
        std::function<size_t()> mark;
        std::function<void(size_t)> replayFrom;
    };

    Travel(lpc810sim::Simulator &sim, std::function<void(Armed)> arm,
           size_t budget = lpc810sim::History::kBudget);
    // From now on with the journal; history starts again here.
    void journal(Inputs inputs);

    // Forward, as Simulator::run and step, taking the debugger's changes where the run meets
    // them again and leaving snapshots along the way: a run may end Reached before `seconds`,
    // where a snapshot is due.
    lpc810sim::Simulator::Result run(double seconds);
    lpc810sim::Simulator::Result step();
    // The debugger changed the board here: what history held after this point is gone, and no
    // re-execution from before it leads past it.
    void changed();

    // To the point before the last step: false at history's start, the board unchanged.
    bool stepBack();
    // Back to the latest stop at a breakpoint or watchpoint before now: Break, as a forward
    // run would have made it, or Watch, after the watched access, which GDB steps back over to
    // stand before it. Halted: `interrupted` said so, the board at the start of the
    // span it was searching. nullopt: none, the board at history's start.
    std::optional<lpc810sim::Simulator::Result>
    continueBack(const std::function<bool()> &interrupted);
    // To a cycle or a time, backwards or forwards; history's start for one before it.
    void goTo(uint64_t cycle);
    void goToSeconds(double seconds);

    const lpc810sim::History &history() const { return history_; }

  private:
    lpc810sim::History::Snapshot snapshot(bool barrier);
    void load(const lpc810sim::History::Snapshot &snapshot);
    void record();
    void crossed(const lpc810sim::History::Snapshot *barrier);
    lpc810sim::Simulator::Result runTo(uint64_t cycle, double seconds);
    void forwardTo(uint64_t cycle);
    void stepsBefore(const lpc810sim::History::Snapshot &from, uint64_t end);
    // From where the board is, the stops at breakpoints and watchpoints before `end`; with
    // `upTo`, it stops at that one (counted from 1) instead.
    size_t scan(uint64_t end, size_t upTo, lpc810sim::Simulator::Result &last);
    uint64_t now() const { return sim_.core().cycles(); }

    lpc810sim::Simulator &sim_;
    std::function<void(Armed)> arm_;
    Inputs inputs_;
    lpc810sim::History history_;
    // The last reverse step's span: each step's point up to recentEnd_, for the steps after it.
    std::vector<lpc810sim::History::Snapshot> recent_;
    uint64_t recentEnd_ = 0;
};

} // namespace gdb
