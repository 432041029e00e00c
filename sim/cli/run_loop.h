#pragma once

// run's loop: slices of simulated time, the serial lines served and the progress shown after
// each, under GDB when --gdb asks, until the plan's end, the firmware's or an interrupt.
#include "expectations.h"
#include "plan.h"
#include "progress.h"
#include "serial_lines.h"
#include "server.h"
#include "stepper.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lpc810cli {

class RunLoop {
  public:
    RunLoop(lpc810sim::Simulator &sim, SerialLines &lines, Progress &progress)
        : sim_(sim), lines_(lines), progress_(progress), started_(Clock::now()) {}

    // Why the run ended. `stepper` (or the simulator when nullptr) runs the core; `exited` is
    // the firmware's exit status through semihosting, once it has one; `door` the inputs from
    // outside, for the debugger going back; `snapshots` make the plan's --save-at saves and
    // serve the debugger's monitor save and load.
    std::string run(RunPlan &plan, lpc810sim::Stepper *stepper,
                    const lpc810sim::Expectations &expectations, gdb::Server *debugger,
                    const std::function<std::optional<int>()> &exited, lpc810replay::Inputs &door,
                    const Snapshots &snapshots);
    // Wall-clock seconds since the loop was made.
    double wall() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

  private:
    using Clock = std::chrono::steady_clock;
    // After each slice of simulated time.
    void slice();

    lpc810sim::Simulator &sim_;
    SerialLines &lines_;
    Progress &progress_;
    Clock::time_point started_;
};

} // namespace lpc810cli
