#pragma once

// The GDB server of --gdb, opened and served.
#include "board_target.h"
#include "inputs.h"
#include "server.h"
#include "simulator.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lpc810cli {

// The server on `port`, its line on stderr ending in `orElse`; nullptr after one line that says
// why not.
std::unique_ptr<gdb::Server> openGdb(int port, const char *orElse);

// Waits for GDB and serves it: the run's end reason, or "" when the debugger detached and the
// run goes on. Going back, the inputs from outside come again through `door` at their cycles;
// `snapshots` serve monitor save and load.
std::string debug(lpc810sim::Simulator &sim, gdb::Server &server, double until,
                  const std::function<void()> &slice,
                  const std::function<std::optional<int>()> &exited, lpc810replay::Inputs &door,
                  const gdb::BoardTarget::Snapshots &snapshots);

} // namespace lpc810cli
