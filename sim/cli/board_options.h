#pragma once

// The image and the options every command that builds a board takes (run, serve, a scenario's
// options), for CLI11.
#include "plan.h"

#include <CLI/CLI.hpp>

namespace lpc810cli {

void addBoardOptions(CLI::App *cmd, Options &o);

} // namespace lpc810cli
