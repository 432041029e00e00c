#pragma once

#include "terminal.h"

#include <cstdint>
#include <functional>

namespace gdb {

// A terminal's hooks for a board the debugger takes back: what the terminal received is passed
// on once, however often the board goes over it again. `received` is the terminal's count of
// what it has received, which goes back with the board; what comes at a count the hooks have
// already had is held back.
lpc810sim::Terminal::Hooks shownOnce(std::function<uint64_t()> received,
                                     lpc810sim::Terminal::Hooks hooks);

} // namespace gdb
