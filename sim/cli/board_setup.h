#pragma once

// The board a plan describes, built the same way for run, serve and each scenario of test.
#include "board.h"
#include "board_file.h"
#include "plan.h"

#include <memory>
#include <optional>

namespace lpc810cli {

// The image at `path`; nullopt after one line on stderr.
std::optional<lpc810sim::Image> readImage(const std::string &path);

// On the simulator of the plan's image: the flash from the flash file, the board file's parts
// (`parts` stays empty without one), the supply and the core's way of running. "" when built,
// else what cannot be used ("the flash file", "the board file") after one line on stderr. The
// board file's warnings on stderr with `warn`.
std::string buildBoard(const BoardPlan &plan, lpc810sim::Simulator &sim, lpc810board::Clock &clock,
                       std::unique_ptr<lpc810board::Board> &parts, bool warn = true);

// What the terminal sends and the outside drives, at their times after `start` (a loaded
// board's).
void schedule(const BoardPlan &plan, lpc810sim::Simulator &sim,
              lpc810sim::Lpc810::TerminalPort &terminal, double start = 0);

} // namespace lpc810cli
