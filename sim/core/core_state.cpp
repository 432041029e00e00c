#include "core.h"

namespace armv6m {

void Core::state(lpc810sim::StateIo &io) {
    io.section("core");
    io(r_, n_, z_, c_, v_, cycles_, instructions_);
    io(otherSp_, ipsr_, control_, primask_, thumb_, lockup_);
    io(sleeping_, sleepIsWfe_, slept_, asleepSince_, clockStopped_, stoppedAt_, event_);
    io(active_, pendingCore_, iser_, ispr_, lines_, requested_, irqLatency_, resumeAt_);
    io(priority_, vtor_, scr_, sysTick_);
    io(handlerCycles_, handlerSince_, lowestSp_, threadLoop_, selfBranch_, nvicAndSleep_);
    if (io.loading()) {
        stop_ = 0; // the next run starts at an instruction boundary
        // What the loop watch saw belongs to another history; it only ever saves host time.
        watch_.disarm();
        watch_.skipped = {};
    }
}

} // namespace armv6m
