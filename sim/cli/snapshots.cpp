/*
 * Reads, restores and writes board snapshots, and works through the timed saves of a run. read()
 * keeps the checked file in `saved_`, from which restore(), restorer() and start() work; without
 * one they leave the board alone. Failures of command-line options go through orSay() to stderr,
 * while commands() hands them back as text for the debugger. SavesAt expects check() first,
 * countFrom() before the run, sliceEnd() and reached() around each slice, and finish() last.
 */
#include "snapshots.h"

#include "options.h"

#include <algorithm>
#include <cstdio>

namespace lpc810cli {

using lpc810sim::SnapshotError;

namespace {

// `f`; false after a line on stderr naming the option, the file and why `f` failed.
template <class F>
bool orSay(const char *option, const std::string &file, F f) {
    // Only SnapshotError becomes a message; other exceptions pass through to the caller.
    try {
        f();
        return true;
    } catch (const SnapshotError &e) {
        std::fprintf(stderr, "lpc810-sim: %s %s: %s\n", option, escape(file).c_str(),
                     escape(e.what()).c_str());
        return false;
    }
}

// at("board saved to a", 1.5) gives "board saved to a at 1.500000000 s".
std::string at(const std::string &what, double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, " at %.9f s", seconds);
    return what + text;
}

} // namespace

lpc810sim::SnapshotOrigin Snapshots::origin() const {
    return lpc810sim::SnapshotOrigin::of(image_, boardFile_, terminals_);
}

// `saved_` is set only once readSnapshot() has returned, so a failed read leaves it as it was.
bool Snapshots::read(const std::string &file) {
    file_ = file;
    return file.empty() ||
           orSay("--load", file, [&] { saved_ = lpc810sim::readSnapshot(file, origin()); });
}

bool Snapshots::restore(lpc810sim::Simulator &sim) const {
    return !saved_ || orSay("--load", file_, [&] { lpc810sim::restoreSnapshot(sim, *saved_); });
}

std::function<double(lpc810sim::Simulator &)> Snapshots::restorer() const {
    if (!saved_)
        return {};
    // The function owns a copy of the snapshot and may outlive this object; copies of the function
    // share that one snapshot.
    return
        [saved = std::make_shared<const lpc810sim::Snapshot>(*saved_)](lpc810sim::Simulator &sim) {
            lpc810sim::restoreSnapshot(sim, *saved);
            return saved->seconds;
        };
}

bool Snapshots::save(lpc810sim::Simulator &sim, double seconds, const std::string &file) const {
    return orSay("--save-at", file, [&] { lpc810sim::saveSnapshot(sim, origin(), seconds, file); });
}

gdb::BoardTarget::Snapshots Snapshots::commands(lpc810sim::Simulator &sim,
                                                std::function<void()> loaded) const {
    gdb::BoardTarget::Snapshots c;
    // Both functions keep `this` and a reference to `sim`, which must outlive them; `loaded` is
    // copied.
    c.save = [this, &sim](const std::string &file) {
        try {
            lpc810sim::saveSnapshot(sim, origin(), sim.seconds(), file);
            return at("board saved to " + file, sim.seconds());
        } catch (const SnapshotError &e) {
            return "cannot save " + file + ": " + e.what();
        }
    };
    c.load = [this, &sim, loaded](const std::string &file) {
        try {
            double seconds = lpc810sim::loadSnapshot(sim, origin(), file);
            if (loaded)
                loaded();
            return at("board loaded from " + file + ", saved", seconds);
        } catch (const SnapshotError &e) {
            return "cannot load " + file + ": " + e.what();
        }
    };
    return c;
}

bool SavesAt::check(const std::vector<std::string> &pairs) {
    // The list is flat: "1s", "a", "2s", "b" makes two saves, and a last string without a partner
    // is passed over.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        std::optional<double> seconds = parseDuration(pairs[i]);
        if (!seconds) {
            std::fprintf(stderr,
                         "lpc810-sim: --save-at %s %s: give a time with us, ms, s, min or h, then "
                         "the file\n",
                         escape(pairs[i]).c_str(), escape(pairs[i + 1]).c_str());
            return false;
        }
        saves_.emplace_back(*seconds, pairs[i + 1]);
    }
    // sliceEnd() and reached() look only at the first save still open, so the order matters. Saves
    // at equal times stay in the order given.
    std::stable_sort(saves_.begin(), saves_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return true;
}

void SavesAt::countFrom(double start) {
    // One shift for all keeps the order: with a start of 2 s, a save at 1.5 s falls due at 3.5 s.
    for (auto &save : saves_)
        save.first += start;
}

double SavesAt::sliceEnd(double next) const {
    // With `next` at 0.010 and a save due at 0.004 the slice ends at 0.004. Once no save is left,
    // `next` stands.
    return next_ < saves_.size() ? std::min(next, saves_[next_].first) : next;
}

void SavesAt::reached(lpc810sim::Simulator &sim, const Snapshots &snapshots, double end) {
    // Saves due at the same time are all made in one call, and a failure is remembered without
    // holding up the later ones.
    for (; next_ < saves_.size() && saves_[next_].first <= end; ++next_)
        failed_ |= !snapshots.save(sim, saves_[next_].first, saves_[next_].second);
}

// A save that was not reached gets its line but does not make the result false.
bool SavesAt::finish(double seconds) {
    for (; next_ < saves_.size(); ++next_)
        std::fprintf(stderr, "lpc810-sim: --save-at %s: not saved, the run ended at %.9f s\n",
                     escape(saves_[next_].second).c_str(), seconds);
    return !failed_;
}

} // namespace lpc810cli
