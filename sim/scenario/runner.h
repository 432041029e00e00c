#pragma once

#include "board_file.h"
#include "frame.h"
#include "scenario.h"
#include "simulator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lpc810scenario {

// What the options of `run` in a scenario make of the board, checked by the command line.
struct RunSetup {
    double baud = 115200;
    lpc810sim::FrameFormat frame;
    // The board the options describe: the flash file, the board file's parts (`parts` left
    // empty without one), the supply and the core's way of running. "" when built, else what
    // cannot be used ("the board file"), after saying why.
    std::function<std::string(lpc810sim::Simulator &, lpc810board::Clock &,
                              std::unique_ptr<lpc810board::Board> &parts)>
        build;
    // The board as a snapshot has it instead of from reset (--load), once its parts and
    // terminals are there: the time it was saved at, where the steps start. Throws
    // std::runtime_error for a state that does not fit. Empty: from reset.
    std::function<double(lpc810sim::Simulator &)> restore;
    // The sends and drives the options give, at their times, on USART0's terminal.
    std::function<void(lpc810sim::Simulator &, lpc810sim::Lpc810::TerminalPort &)> schedule;
};

struct StepResult {
    enum class Status { Passed, Failed, NotRun };
    Status status = Status::NotRun;
    double seconds = 0; // simulated time it passed or failed at
    std::string seen;   // on a failure: what was seen instead
};

// The run's exit statuses, as `run` has them.
constexpr int kPassed = 0, kBadInput = 1, kFirmwareStopped = 2, kNotMet = 3;

struct Outcome {
    int status = kPassed;
    std::string problem; // with kBadInput: why the scenario could not run; else why not run
    std::vector<StepResult> steps;
    std::string serial[2]; // what each USART's terminal received
    double seconds = 0;    // simulated
    double wallSeconds = 0;
    // The lines to show: one per passed step; on a failure the step, what was seen, the last
    // serial lines and where the waveform went.
    std::string log;
};

// Runs `scenario` on `image` (which must outlive the call). On a failure the pins' last
// simulated second goes to `waveform` as a VCD, unless it is empty. Deterministic: the same
// scenario gives the same outcome, simulated times included, however the core runs.
Outcome runScenario(const Scenario &scenario, const lpc810sim::Image &image, const RunSetup &setup,
                    const std::string &waveform);

} // namespace lpc810scenario
