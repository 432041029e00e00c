#pragma once

// Snapshots on the command line: --load FILE (run, serve, a scenario's options), --save-at TIME
// FILE (run) and GDB's monitor save and load; each failure one line on stderr that names the
// option and the file.
#include "board_target.h"
#include "snapshot_file.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lpc810cli {

// The snapshots of the board the options make: of `image`, with the board file `boardFile`
// ("": none) and `terminals` serial terminals (2 with USART1's).
class Snapshots {
  public:
    Snapshots(const lpc810sim::Image &image, std::string boardFile, uint32_t terminals)
        : image_(image), boardFile_(std::move(boardFile)), terminals_(terminals) {}

    // --load FILE read and checked against the board, before anything opens ("": no --load);
    // false after a line on stderr.
    bool read(const std::string &file);
    // The time the snapshot read was saved at, from which every time the options give counts;
    // 0 without one.
    double start() const { return saved_ ? saved_->seconds : 0; }
    // The board as read, once it is complete (its parts and terminals attached); false after a
    // line on stderr. Nothing to do without --load.
    bool restore(lpc810sim::Simulator &sim) const;
    // The same for a scenario's board: throws SnapshotError.
    std::function<double(lpc810sim::Simulator &)> restorer() const;
    // The board to `file` as of `seconds` (--save-at); false after a line on stderr.
    bool save(lpc810sim::Simulator &sim, double seconds, const std::string &file) const;
    // GDB's `monitor save FILE` and `monitor load FILE` on `sim`, `loaded` called after a load.
    gdb::BoardTarget::Snapshots commands(lpc810sim::Simulator &sim,
                                         std::function<void()> loaded = {}) const;

  private:
    lpc810sim::SnapshotOrigin origin() const;

    const lpc810sim::Image &image_;
    std::string boardFile_;
    uint32_t terminals_;
    std::string file_; // --load's
    std::optional<lpc810sim::Snapshot> saved_;
};

// --save-at's saves as a run goes on.
class SavesAt {
  public:
    // The TIME FILE pairs, checked; false after a line on stderr.
    bool check(const std::vector<std::string> &pairs);
    // Their times count from `start` (a loaded board's).
    void countFrom(double start);
    // The end of the run's next slice, which would end at `next`: the next save's time if it
    // comes first.
    double sliceEnd(double next) const;
    // The slice to `end` has reached it: the saves due then, in `sim`.
    void reached(lpc810sim::Simulator &sim, const Snapshots &snapshots, double end);
    // The run has ended at `seconds`: a line for each save it did not reach. False when a save
    // failed (its exit status is then 1).
    bool finish(double seconds);

  private:
    std::vector<std::pair<double, std::string>> saves_; // in order of time
    size_t next_ = 0;
    bool failed_ = false;
};

} // namespace lpc810cli
