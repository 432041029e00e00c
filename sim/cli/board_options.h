#pragma once

// The image and the options every command that builds a board takes (run, serve, a scenario's
// options), for CLI11.
#include "plan.h"

#include <CLI/CLI.hpp>

namespace lpc810cli {

void addBoardOptions(CLI::App *cmd, Options &o);
// IMAGE and `args` parsed as the board's options into `o`; false after one line on stderr that
// starts with `where`.
bool parseBoardOptions(const std::string &image, std::vector<std::string> args, Options &o,
                       const std::string &where);

} // namespace lpc810cli
