#pragma once

// Ctrl-C, or a TERM or HUP from a supervisor or a closed terminal: the command ends cleanly at
// its next look at the flag, report and files included.
#include <atomic>

namespace lpc810cli {

// Set by the signal handlers, read by the debugger's thread too.
extern std::atomic<int> interrupted;

void endOnSignals();

} // namespace lpc810cli
