#include "simulator.h"

#include "jit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lpc810sim {

Simulator::Simulator(const Image &image) : image_(image), core_(chip_) {
    link_.core = &core_;
    chip_.scheduler().attach(link_);
    chip_.onIrq(
        [this](unsigned irq, bool level, uint64_t cycle) { core_.setIrqLine(irq, level, cycle); });
    chip_.onIrqLatency([this](unsigned cycles) { core_.setIrqLatency(cycles); });
    chip_.onMemoryTiming([this] { core_.memoryTimingChanged(); });
    chip_.onRxev([this] { core_.receiveEvent(); });
    chip_.onCoreClock([this](bool running) { core_.setClockRunning(running); });
    // A new clock rate, or time gone by in reset, moves the cycle at which the run must end.
    chip_.onTimebaseChange([this] {
        untilCycle_ = chip_.timebase().cycleAt(until_);
        core_.limitRun(core_.cycles());
    });
    core_.setStopOnSelfBranch(true);
    setTranslation(std::getenv("LPC810_NO_JIT") == nullptr);
    program(chip_, image_);
    reset(0);
}

void Simulator::setTranslation(bool on) {
    core_.setTranslator(nullptr);
    translator_ = on ? armv6m::jit::makeTranslator() : nullptr;
    core_.setTranslator(translator_.get());
}

void Simulator::reset(uint32_t cause) {
    chip_.reset(cause);
    core_.reset();
    core_.letThreadLoop(1);
    exitReason_.reset();
    stoppedAt_.reset();
    std::memcpy(&initialSp_, chip_.flash().data(), 4);
    if (onReset_)
        onReset_();
}

void Simulator::drivePin(double seconds, unsigned pin, int level) {
    auto at = std::upper_bound(drives_.begin(), drives_.end(), seconds,
                               [](double s, const Drive &d) { return s < d.seconds; });
    drives_.insert(at, Drive{seconds, pin, level});
}

void Simulator::applyDrives() {
    while (!drives_.empty() && drives_.front().seconds <= seconds()) {
        Drive d = drives_.front();
        drives_.erase(drives_.begin());
        chip_.pins().drive(d.pin, d.level, d.seconds);
    }
}

// A low level on the RESET pin holds the whole chip in reset; the rising edge starts it afresh
// from the vector table, SRAM kept.
void Simulator::followResetPin() {
    bool low = chip_.resetPinAsserted();
    if (low && !heldInReset_) {
        heldInReset_ = true;
        chip_.reset(Syscon::kRstExt);
    } else if (!low && heldInReset_) {
        heldInReset_ = false;
        reset(Syscon::kRstExt);
    }
}

Simulator::Result Simulator::run(double until, uint32_t breakAddress) {
    bool temporary = breakAddress != kNoBreak && !core_.breakpointAt(breakAddress);
    if (temporary)
        core_.setBreakpoint(breakAddress, true);
    Result result = runUntil(until);
    if (temporary)
        core_.setBreakpoint(breakAddress, false);
    return result;
}

Simulator::Result Simulator::step() {
    bool atBreakpoint = core_.breakpointAt(core_.reg(15));
    if (atBreakpoint)
        core_.setBreakpoint(core_.reg(15), false);
    uint32_t pc = core_.reg(15);
    Result result = runUntil(kForever, true);
    if (atBreakpoint)
        core_.setBreakpoint(pc, true);
    return result;
}

void Simulator::halt() {
    halted_ = true;
    chip_.scheduler().stopRun();
}

Simulator::Result Simulator::runUntil(double until, bool single) {
    Scheduler &scheduler = chip_.scheduler();
    const Timebase &timebase = chip_.timebase();
    until_ = until;
    untilCycle_ = timebase.cycleAt(until);
    for (;;) {
        if (exitReason_)
            return Result::Stopped;
        if (halted_) {
            halted_ = false;
            return Result::Halted;
        }
        scheduler.advanceTo(core_.cycles());
        applyDrives();
        followResetPin();
        if (uint32_t cause = chip_.takeResetRequest())
            reset(cause);
        if (core_.cycles() >= untilCycle_)
            return Result::Reached;
        if (heldInReset_) {
            double release = std::min(until, nextDrive());
            if ((drives_.empty() && !inputExpected_) || release == kForever) {
                exitReason_ = "held in reset"; // nothing will ever release it
                return Result::Stopped;
            }
            chip_.idleUntil(release);
            continue;
        }
        if (timebase.hz() == 0) {
            exitReason_ = "clock stopped";
            return Result::Stopped;
        }
        if (core_.sleepsUntilIrq() && scheduler.nextDue() == kNever && drives_.empty() &&
            !inputExpected_) {
            exitReason_ = "asleep for ever"; // no peripheral has anything coming
            return Result::Stopped;
        }
        uint64_t limit = std::min(scheduler.nextDue(), untilCycle_);
        if (!drives_.empty())
            limit = std::min(limit, timebase.cycleAt(drives_.front().seconds));
        limit = single ? core_.cycles() + 1 : std::max(limit, core_.cycles() + 1);
        scheduler.beginRun();
        armv6m::Stop stop = core_.run(limit);
        scheduler.endRun();
        // A stop for the debugger: the chip catches up with the core, so that its time and a
        // clock change made while halted (a reset) start from the cycle the core is at.
        auto halted = [&](Result result) {
            scheduler.advanceTo(core_.cycles());
            return result;
        };
        switch (stop.reason) {
        case armv6m::StopReason::Limit:
            if (single)
                return halted(Result::Reached);
            break;
        case armv6m::StopReason::Breakpoint:
            return halted(Result::Break);
        case armv6m::StopReason::Watchpoint:
            return halted(Result::Watch);
        case armv6m::StopReason::Fault:
            return halted(Result::Fault);
        default:
            stopped(stop);
            break;
        }
    }
}

// The chip goes on without the core while a USART still holds bytes, as it would after the core
// locked up, so that the output up to the stop arrives whole.
void Simulator::finishSerial() {
    stoppedAt_ = chip_.seconds();
    Scheduler &scheduler = chip_.scheduler();
    while (chip_.sending() && scheduler.nextDue() != kNever)
        scheduler.advanceTo(scheduler.nextDue());
}

void Simulator::stopped(const armv6m::Stop &stop) {
    if (stop.reason == armv6m::StopReason::Lockup) {
        // Named after the handler of the exception that was active: the one that faulted.
        unsigned exception = core_.ipsr();
        std::string name;
        if (exception != 0 && exception < 48) {
            uint32_t vector;
            std::memcpy(&vector, chip_.flash().data() + 4 * exception, 4);
            name = image_.functionAt(vector & ~1u);
        }
        exitReason_ = name.empty() ? "lockup" : "lockup in " + name;
        finishSerial();
        return;
    }
    std::string name = image_.functionAt(stop.pc);
    if (name.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", stop.pc);
        name = text;
    }
    if (stop.handler) {
        exitReason_ = "loop in " + name;
        finishSerial();
        return;
    }
    // A thread-mode loop on the spot still lets interrupts run: keep going, say so once, and
    // still stop at a handler that loops.
    chip_.notes().once("thread mode loops on the spot in " + name);
    core_.letThreadLoop(stop.pc);
}

} // namespace lpc810sim
