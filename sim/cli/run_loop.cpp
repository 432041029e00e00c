/*
 * Advances the board in short slices until something yields a reason for the end. With a debugger,
 * debug runs first, and the loop takes over only if it returns an empty reason. Serial exchange,
 * progress and pacing happen between slices, so their delay depends on the slice length.
 */
#include "run_loop.h"

#include "debugging.h"
#include "signals.h"

#include <algorithm>
#include <cstdio>

namespace lpc810cli {

using lpc810sim::Simulator;

void RunLoop::slice() {
    lines_.exchange(sim_);
    // Output that can no longer be written is treated like an interrupt, which the loop notices
    // after the slice.
    if (std::ferror(stdout))
        interrupted = 1;
    progress_.update(sim_.seconds(), wall());
}

std::string RunLoop::run(RunPlan &plan, lpc810sim::Stepper *stepper,
                         const lpc810sim::Expectations &expectations, gdb::Server *debugger,
                         const std::function<std::optional<int>()> &exited,
                         lpc810replay::Inputs &door, const Snapshots &snapshots) {
    auto slice = [this] { this->slice(); };
    std::string exitReason =
        debugger ? debug(sim_, *debugger, plan.until, slice, exited, door, snapshots.commands(sim_))
                 : "";
    while (exitReason.empty()) {
        // Live lines get slices of 10 ms instead of 100 ms, so input waits less. The plan's end,
        // or a save due sooner, can shorten a slice.
        double next = std::min(plan.until, sim_.seconds() + (lines_.live() ? 0.01 : 0.1));
        next = plan.saves.sliceEnd(next);
        Simulator::Result result = stepper ? stepper->run(next) : sim_.run(next);
        if (result == Simulator::Result::Reached)
            plan.saves.reached(sim_, snapshots, next);
        slice();
        lines_.keepPace(
            sim_, [this] { return wall(); }, slice);
        // Stops and halts are tested before the time limit, so an expected text seen in the last
        // slice is not reported as a timeout.
        if (result == Simulator::Result::Stopped)
            exitReason = *sim_.exitReason();
        else if (result == Simulator::Result::Halted && exited())
            exitReason = "semihosting exit";
        else if (result == Simulator::Result::Halted)
            exitReason = expectations.outcome() == lpc810sim::Expectations::Outcome::Met
                             ? "expected output seen"
                             : "fail text seen";
        else if (next >= plan.until)
            exitReason = plan.timed ? "timeout" : "duration";
        else if (interrupted)
            exitReason = "interrupted";
    }
    return exitReason;
}

} // namespace lpc810cli
