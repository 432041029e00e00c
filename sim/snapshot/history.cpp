/*
 * Keeps snapshots in a deque sorted by rising cycle, which the lookups search by halves. add keeps
 * that order by cutting the tail before it appends, then has thin bring the total size down. The
 * lookups return pointers into the deque, so one may no longer hold after add or clear.
 */
#include "history.h"

#include <algorithm>

namespace lpc810sim {

void History::add(Snapshot snapshot) {
    // With cycles 10, 20 and 30 held, adding 20 drops 30 and the old 20, which leaves 10 and the
    // new 20.
    while (!snapshots_.empty() && snapshots_.back().cycle >= snapshot.cycle) {
        bytes_ -= snapshots_.back().bytes.size();
        snapshots_.pop_back();
    }
    bytes_ += snapshot.bytes.size();
    snapshots_.push_back(std::move(snapshot));
    thin();
}

void History::clear() {
    snapshots_.clear();
    bytes_ = 0;
}

// Every other snapshot of the older half goes, the first one and barriers kept, until the rest
// fit; the newest ones, which reverse steps use most, stay dense.
void History::thin() {
    while (bytes_ > budget_) {
        size_t half = snapshots_.size() / 2;
        std::deque<Snapshot> kept;
        for (size_t i = 0; i < snapshots_.size(); ++i) {
            Snapshot &s = snapshots_[i];
            // Of 8 snapshots without barriers, half is 4: 1 and 3 go, while 0, 2 and 4 to 7 stay.
            if (i == 0 || i >= half || s.barrier || i % 2 == 0)
                kept.push_back(std::move(s));
            else
                bytes_ -= s.bytes.size();
        }
        if (kept.size() == snapshots_.size())
            return; // only what must stay is left
        snapshots_.swap(kept);
    }
}

const History::Snapshot *History::before(uint64_t cycle) const {
    // Finds the first at or past `cycle` and steps back one: with 10 and 20 held, before(20) gives
    // 10 and before(10) nullptr.
    auto at = std::lower_bound(snapshots_.begin(), snapshots_.end(), cycle,
                               [](const Snapshot &s, uint64_t c) { return s.cycle < c; });
    return at == snapshots_.begin() ? nullptr : &*(at - 1);
}

const History::Snapshot *History::atOrBefore(double seconds) const {
    // Needs seconds to rise along with cycle, as add sorts by cycle alone.
    auto at = std::upper_bound(snapshots_.begin(), snapshots_.end(), seconds,
                               [](double t, const Snapshot &s) { return t < s.seconds; });
    return at == snapshots_.begin() ? nullptr : &*(at - 1);
}

const History::Snapshot *History::barrierAfter(uint64_t cycle) const {
    auto at = std::upper_bound(snapshots_.begin(), snapshots_.end(), cycle,
                               [](uint64_t c, const Snapshot &s) { return c < s.cycle; });
    at = std::find_if(at, snapshots_.end(), [](const Snapshot &s) { return s.barrier; });
    return at == snapshots_.end() ? nullptr : &*at;
}

} // namespace lpc810sim
