#pragma once

// How a run ended, in lines for the user and the exit status.
#include "expectations.h"
#include "simulator.h"

#include <string>

namespace lpc810cli {

// Exit statuses.
constexpr int kPassed = 0, kBadInput = 1, kFirmwareStopped = 2, kNotMet = 3;

// Why a run ended that is not the firmware's doing.
bool endedCleanly(const std::string &reason);

// The report of --report: what the run took, where its time went and why it ended.
void printReport(lpc810sim::Simulator &sim, double wall, const std::string &exitReason);

// The run's exit status from how it ended and what it expected, with the line that says why.
int verdict(const lpc810sim::Simulator &sim, const lpc810sim::Expectations &expectations,
            const std::string &exitReason);

} // namespace lpc810cli
