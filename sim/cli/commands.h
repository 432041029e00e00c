#pragma once

// The commands, each a wiring of the modules beside it; each returns the exit status.
#include "journal.h"
#include "plan.h"

#include <optional>
#include <vector>

#include <string>

namespace lpc810cli {

// The image on the simulated chip, its serial line on the host, until the options' end. With
// `replay`, the journal's inputs instead of live ones; `boardArgs` are the options a journal
// keeps (see shapingArgs).
int run(const Options &o, const std::optional<lpc810replay::Journal> &replay,
        const std::vector<std::string> &boardArgs);
// The board in a browser: the chip runs here against the wall clock while pages follow it.
int serve(const Options &o, const std::optional<lpc810replay::Journal> &replay,
          const std::vector<std::string> &boardArgs);
// Scenario files, each on a board of its own.
int test(const Options &t);
// The chip's register description, to `file` or stdout.
int svd(const std::string &file);

} // namespace lpc810cli
