#pragma once

// --record and --replay for run and serve: the journal a run starts with, its board's options,
// where a replay ends and what the journal's file gets as the run ends.
#include "inputs.h"
#include "plan.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lpc810cli {

// --record FILE and --replay FILE on `cmd`: `what` comes from outside, `until` is how far a
// replay goes.
void addJournalOptions(CLI::App *cmd, Options &o, const char *what, const char *until);
// --record with --gdb: what the debugger writes would change the run without being in the
// journal. false after one line on stderr.
bool recordable(const Options &o);
// --replay FILE: the journal, with its board's options put in `o`; nullopt after one line on
// stderr. `cmd` is the command that parsed `o`, to refuse the board's options given beside it.
std::optional<lpc810replay::Journal> openReplay(Options &o, const CLI::App *cmd);
// The options that shape the board, as a journal keeps them, so that a replay needs only the
// journal and the image.
std::vector<std::string> shapingArgs(const Options &o);

// The journal of the run: the one --replay gives, if it was recorded from the flash the board
// starts from, or a new one for --record. nullopt after one line on stderr.
std::optional<lpc810replay::Journal>
startJournal(const Options &o, const std::optional<lpc810replay::Journal> &replay,
             lpc810sim::Lpc810 &chip, const std::vector<std::string> &args, unsigned terminals);
// The journal's inputs fed from the start, with a line that says so; false after one line on
// stderr when they cannot reach this board.
bool startReplay(const Options &o, lpc810replay::Inputs &inputs,
                 const lpc810replay::Journal &journal);
// The end of a run with a journal: with `compare`, a replay that went to the recorded end or
// stopped says if it came somewhere else; --record's file, if any, gets the journal (Outputs
// checks the writing).
void finishJournal(FILE *record, lpc810replay::Inputs &inputs, lpc810replay::Journal &journal,
                   bool compare);

} // namespace lpc810cli
