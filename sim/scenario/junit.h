#pragma once

#include "runner.h"
#include "scenario.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lpc810scenario {

// A scenario file as the command ran it: its steps (none if the file could not be read) and
// what came of them.
struct Ran {
    std::string file;
    Scenario scenario;
    Outcome outcome;
};

// JUnit XML as CI systems read it: a testsuite per scenario, a testcase per step (its time the
// simulated seconds it took), a failure for a step not met, an error for a firmware that
// stopped or a scenario that could not run, skipped for the steps after a failure, and the
// serial output as the suite's system-out.
void writeJunit(FILE *out, const std::vector<Ran> &runs);

} // namespace lpc810scenario
