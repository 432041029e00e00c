/*
 * Turns the reason a run ended into report lines and an exit status. The reason is a plain string
 * made by the run loop or by run, and endedCleanly sorts it by exact comparison. verdict asks that
 * first and looks at the expected texts only for a clean end.
 */
#include "report.h"

#include "options.h"

#include <cstdio>

namespace lpc810cli {

using lpc810sim::Expectations;

// A reason not listed here counts as the firmware stopping, so a new clean ending must be added
// with exactly the same spelling. Clean does not mean passed: "timeout" and "fail text seen" are
// listed, and verdict can still return kNotMet for them.
bool endedCleanly(const std::string &reason) {
    return reason == "duration" || reason == "end of the journal" || reason == "interrupted" ||
           reason == "killed by the debugger" || reason == "debugger disconnected" ||
           reason == "expected output seen" || reason == "fail text seen" || reason == "timeout";
}

void printReport(lpc810sim::Simulator &sim, double wall, const std::string &exitReason) {
    const armv6m::Core &core = sim.core();
    std::printf("instructions: %llu\n", (unsigned long long)core.instructions());
    std::printf("cycles: %llu\n", (unsigned long long)sim.cycles());
    std::printf("simulated_seconds: %.9f\n", sim.seconds());
    std::printf("wall_seconds: %.3f\n", wall);
    std::printf("peak_stack_bytes: %u\n", sim.peakStackBytes());
    std::printf("handler_cycles: %llu\n", (unsigned long long)core.handlerCycles());
    const lpc810sim::PowerModes &power = sim.chip().power();
    // The index serves both as the position in kNames and as the Mode, so the two must keep the
    // same order.
    for (int m = 0; m < lpc810sim::PowerModes::kModes; ++m)
        std::printf("%s_seconds: %.9f\n", lpc810sim::PowerModes::kNames[m],
                    power.spent(lpc810sim::PowerModes::Mode(m), sim.seconds()));
    std::printf("exit_reason: %s\n", escape(exitReason).c_str());
}

int verdict(const lpc810sim::Simulator &sim, const Expectations &expectations,
            const std::string &exitReason) {
    // This comes first, so a firmware stop gives status 2 even when the expected texts were seen.
    if (!endedCleanly(exitReason)) {
        std::fprintf(stderr, "lpc810-sim: firmware stopped: %s at %.9f s\n",
                     escape(exitReason).c_str(), sim.seconds());
        return kFirmwareStopped;
    }
    switch (expectations.outcome()) {
    case Expectations::Outcome::Met:
        return kPassed;
    case Expectations::Outcome::Failed:
        std::fprintf(stderr, "lpc810-sim: failed: \"%s\" appeared at %.9f s\n",
                     escape(expectations.failure()).c_str(), sim.seconds());
        break;
    // The reason in brackets tells a timeout from another ending. An expected "ready" that stays
    // away until the default limit is reported as not seen in about 10 s (timeout), with status 3.
    case Expectations::Outcome::Pending:
        std::fprintf(stderr, "lpc810-sim: failed: \"%s\" not seen in %.9f s (%s)\n",
                     escape(expectations.missing()).c_str(), sim.seconds(), exitReason.c_str());
        break;
    }
    return kNotMet;
}

} // namespace lpc810cli
