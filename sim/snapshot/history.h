#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace lpc810sim {

// Saved states of one board along its run, in order of the core's cycle count, within a budget
// of bytes: as the run grows the older ones are thinned, every other one at a time, so that
// history reaches back to its start with snapshots the sparser the older they are. A barrier is
// never thinned: the board was changed there from outside its run (a debugger's write, a reset),
// so no snapshot before it leads past it.
class History {
  public:
    static constexpr size_t kBudget = size_t(64) << 20;

    struct Snapshot {
        uint64_t cycle;
        double seconds;
        std::vector<uint8_t> bytes;
        bool barrier = false;
        size_t inputs = 0; // the inputs from outside the board had had by then, as a journal counts
    };

    explicit History(size_t budget = kBudget) : budget_(budget) {}

    // A snapshot at `cycle`: the later ones are dropped (their run is no longer the board's), one
    // at the same cycle replaced, and older ones thinned to stay within the budget.
    void add(Snapshot snapshot);
    void clear();

    // The latest snapshot before `cycle` (strictly), or at or before `seconds`; nullptr if none.
    const Snapshot *before(uint64_t cycle) const;
    const Snapshot *atOrBefore(double seconds) const;
    // The first barrier after `cycle`, nullptr if none.
    const Snapshot *barrierAfter(uint64_t cycle) const;

    bool empty() const { return snapshots_.empty(); }
    const Snapshot &first() const { return snapshots_.front(); }
    const Snapshot &last() const { return snapshots_.back(); }
    size_t count() const { return snapshots_.size(); }
    size_t bytes() const { return bytes_; }
    size_t budget() const { return budget_; }

  private:
    void thin();

    size_t budget_;
    size_t bytes_ = 0;
    std::deque<Snapshot> snapshots_;
};

} // namespace lpc810sim
