#pragma once

#include "simulator.h"
#include "target.h"
#include "travel.h"

#include <functional>
#include <optional>

namespace gdb {

// The simulated board as the debugger's target. Simulated time stands still while it is
// halted and runs, fast-forward included, while it runs; the run ends at `until` seconds. Its
// run since the debugger attached is kept as history, to go back in.
class BoardTarget : public Target {
  public:
    struct Options {
        double until = lpc810sim::Simulator::kForever;
        // Called between slices of a run: the command shows serial output and progress there.
        std::function<void()> slice;
        // The user asked the whole run to end (Ctrl-C at the command): the run ends.
        std::function<bool()> quit;
        // The firmware ended the run with this status (a semihosting exit), once it has.
        std::function<std::optional<int>()> exited;
    };
    // `monitor save FILE` and `monitor load FILE`: the board to or from a snapshot file, and
    // the line that says what was done or why not. Empty: no snapshots here.
    struct Snapshots {
        std::function<std::string(const std::string &file)> save, load;
    };

    BoardTarget(lpc810sim::Simulator &sim, Options options, Snapshots snapshots = {});
    ~BoardTarget() override;

    uint32_t readRegister(unsigned n) override;
    void writeRegister(unsigned n, uint32_t value) override;
    bool readMemory(uint32_t address, uint8_t *data, size_t length) override;
    bool writeMemory(uint32_t address, const uint8_t *data, size_t length) override;
    bool insertPoint(Point type, uint32_t address, uint32_t length) override;
    bool removePoint(Point type, uint32_t address, uint32_t length) override;
    Stop step() override;
    Stop resume(const std::function<bool()> &interrupted) override;
    bool reversible() const override { return true; }
    std::optional<Stop> stepBack() override;
    std::optional<Stop> resumeBack(const std::function<bool()> &interrupted) override;
    void reset() override;
    std::string monitor(const std::string &command) override;

    // The journal of the inputs from outside, for going back (see Travel::Inputs); history
    // starts again here.
    void journal(Travel::Inputs inputs) { travel_.journal(std::move(inputs)); }

    // Why the run ended, for the report: "duration", "interrupted", or the firmware's reason.
    const std::string &endReason() const { return endReason_; }

    // For a target that runs the board its own way: before a run, a breakpoint at PC is where
    // the last stop was and its instruction is stepped, which may stop the run already.
    std::optional<Stop> leaveBreakpoint();
    // The stop a run that ended with `result` makes.
    Stop stopFor(lpc810sim::Simulator::Result result);

  private:
    struct Set {
        Point type;
        uint32_t address, length;
        bool operator==(const Set &) const = default;
    };
    bool apply(const Set &set, bool on);
    bool setPoint(Point type, uint32_t address, uint32_t length, bool on);
    void arm(Travel::Armed armed);
    void markReset();
    std::string goTo(const std::string &where);
    std::string history() const;

    lpc810sim::Simulator &sim_;
    Options options_;
    Snapshots snapshots_;
    std::string endReason_ = "duration";
    uint64_t cyclesAtReset_ = 0, instructionsAtReset_ = 0;
    double secondsAtReset_ = 0;
    std::vector<Set> points_; // as the debugger set them
    Travel travel_;
};

} // namespace gdb
