/*
 * Puts a simulated board under a debugger's control: registers, memory, breakpoints and
 * watchpoints, running forward and back, and text commands. Execution goes through travel_, and
 * stopFor turns the simulator's result into the Stop that the debugger is told. What changes the
 * board from outside a run, such as a register or memory write, a reset or a load, must be
 * followed by travel_.changed(), or the recorded history no longer fits the board. The list
 * points_ holds what the debugger has set, so that arm can take points off the core and put them
 * back. Cycle, instruction and time figures count from the last markReset.
 */
#include "board_target.h"

#include "options.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gdb {

namespace {

using lpc810sim::Simulator;

constexpr unsigned kSigInt = 2, kSigTrap = 5, kSigSegv = 11;
// A run goes in slices of simulated time; between them the command and the debugger get a look.
constexpr double kSliceSeconds = 0.01;
// Real time, unlike the slice above, which is simulated time. A slice may take far less than this,
// so resume asks for an interrupt only once the interval has passed.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Eight upper-case digits with leading zeros, so 0x1A4 prints as 0x000001A4.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

// Stopping on faults makes a HardFault end a run with Result::Fault, which stopFor reports. The
// callback lets travel_ choose which points are set while it re-executes. The figures count from
// the state in which the simulator is handed over.
BoardTarget::BoardTarget(Simulator &sim, Options options, Snapshots snapshots)
    : sim_(sim), options_(std::move(options)), snapshots_(std::move(snapshots)),
      travel_(sim, [this](Travel::Armed armed) { arm(armed); }) {
    sim_.core().setStopOnFault(true);
    markReset();
}

// The simulator is passed in by reference and can outlive this target, so the fault stop is
// switched off again for whoever runs it next.
BoardTarget::~BoardTarget() {
    sim_.core().setStopOnFault(false);
}

// Takes the current counters as the zero of the monitor commands. They are subtracted later, so
// nothing here relies on a chip reset clearing them.
void BoardTarget::markReset() {
    cyclesAtReset_ = sim_.cycles();
    instructionsAtReset_ = sim_.core().instructions();
    secondsAtReset_ = sim_.seconds();
}

// Numbers 0 to 15 are the core registers, with 15 the PC, and 16 to 20 the special ones in the
// order of the cases. A higher number reads as 0.
uint32_t BoardTarget::readRegister(unsigned n) {
    const armv6m::Core &core = sim_.core();
    switch (n) {
    case 16:
        return core.xpsr();
    case 17:
        return core.msp();
    case 18:
        return core.psp();
    case 19:
        return core.primask();
    case 20:
        return core.control();
    default:
        return n < 16 ? core.reg(n) : 0;
    }
}

// The same numbering as readRegister. A number above 20 is ignored, though the history is still
// told of a change.
void BoardTarget::writeRegister(unsigned n, uint32_t value) {
    armv6m::Core &core = sim_.core();
    switch (n) {
    case 16:
        core.setXpsr(value);
        break;
    case 17:
        core.setMsp(value);
        break;
    case 18:
        core.setPsp(value);
        break;
    case 19:
        // PRIMASK has a single implemented bit, so the rest of the value is dropped.
        core.setPrimask(value & 1);
        break;
    case 20:
        core.setControl(value);
        break;
    default:
        if (n < 16)
            core.setReg(n, value);
        break;
    }
    travel_.changed();
}

// Whole aligned words where the range allows, so that a peripheral register is read as the
// word it is; bytes at the ragged ends.
bool BoardTarget::readMemory(uint32_t address, uint8_t *data, size_t length) {
    while (length > 0) {
        // Seven bytes from an address ending in 2 go as two single bytes, one word at the address
        // ending in 4, and one last byte. If an access is refused, the bytes before it are already
        // in data.
        unsigned size = (address & 3) == 0 && length >= 4 ? 4 : 1;
        uint32_t value = 0;
        if (!sim_.core().debugRead(address, size, value))
            return false;
        std::memcpy(data, &value, size);
        address += size;
        data += size;
        length -= size;
    }
    return true;
}

// Flash through the chip, as the boot ROM writes it: the code cache follows and a --flash file
// keeps it. The vector table area mapped to SRAM is SRAM's.
bool BoardTarget::writeMemory(uint32_t address, const uint8_t *data, size_t length) {
    using lpc810sim::Lpc810;
    bool sramAtZero =
        sim_.chip().syscon().map() == lpc810sim::Syscon::kMapSram && address < Lpc810::kVectorArea;
    // The first test keeps the subtraction from wrapping, and comparing length with the room left
    // avoids an overflow in address + length. A range that starts in flash but runs past its end
    // takes the debugWrite path below.
    if (address < Lpc810::kFlashSize && length <= Lpc810::kFlashSize - address && !sramAtZero) {
        sim_.chip().loadFlash(address, std::span<const uint8_t>(data, length));
        travel_.changed();
        return true;
    }
    bool written = true;
    while (length > 0 && written) {
        unsigned size = (address & 3) == 0 && length >= 4 ? 4 : 1;
        uint32_t value = 0;
        std::memcpy(&value, data, size);
        written = sim_.core().debugWrite(address, size, value);
        address += size;
        data += size;
        length -= size;
    }
    // Called even when a write was refused, since the words before the refused one have already
    // changed memory.
    travel_.changed();
    return written;
}

// On the core only; setPoint keeps the list too.
bool BoardTarget::apply(const Set &set, bool on) {
    armv6m::Core &core = sim_.core();
    using Watch = armv6m::Core::Watch;
    switch (set.type) {
    case Point::Software:
    case Point::Hardware:
        core.setBreakpoint(set.address, on);
        return true;
    case Point::Write:
        core.setWatchpoint(set.address, set.length, Watch::Write, on);
        return true;
    case Point::Read:
        core.setWatchpoint(set.address, set.length, Watch::Read, on);
        return true;
    case Point::Access:
        core.setWatchpoint(set.address, set.length, Watch::Access, on);
        return true;
    }
    return false;
}

// The core is set first, so a type that apply refuses never enters the list. Inserting the same
// point twice keeps one entry, and removing one that is not listed still succeeds.
bool BoardTarget::setPoint(Point type, uint32_t address, uint32_t length, bool on) {
    Set set{type, address, length};
    if (!apply(set, on))
        return false;
    auto at = std::find(points_.begin(), points_.end(), set);
    if (on && at == points_.end())
        points_.push_back(set);
    else if (!on && at != points_.end())
        points_.erase(at);
    return true;
}

// Re-execution runs with all, the breakpoints alone or none of them set on the core.
void BoardTarget::arm(Travel::Armed armed) {
    // Each point is switched on or off explicitly, so the result does not depend on what was armed
    // before. With Breakpoints, a write watchpoint goes off and a software breakpoint on. The list
    // itself stays as it is, so All restores everything.
    for (const Set &set : points_) {
        bool watch = set.type != Point::Software && set.type != Point::Hardware;
        apply(set, armed == Travel::Armed::All || (armed == Travel::Armed::Breakpoints && !watch));
    }
}

bool BoardTarget::insertPoint(Point type, uint32_t address, uint32_t length) {
    return setPoint(type, address, length, true);
}

bool BoardTarget::removePoint(Point type, uint32_t address, uint32_t length) {
    return setPoint(type, address, length, false);
}

Stop BoardTarget::stopFor(Simulator::Result result) {
    Stop stop;
    // An exit status wins over any result, since the program is over whatever ended the run. The
    // debugger gets its low 8 bits: 256 becomes 0 and -1 becomes 255.
    if (std::optional<int> status = options_.exited ? options_.exited() : std::nullopt) {
        endReason_ = "semihosting exit";
        stop.kind = Stop::Kind::Ended;
        stop.exitCode = uint8_t(*status);
        return stop;
    }
    const armv6m::Core &core = sim_.core();
    switch (result) {
    case Simulator::Result::Reached:
        // Reached comes here from a single step that completed; resume handles it itself, as the
        // end of a slice.
        stop.kind = Stop::Kind::Step;
        break;
    case Simulator::Result::Halted:
        stop.kind = Stop::Kind::Halted;
        break;
    case Simulator::Result::Break:
        stop.kind = Stop::Kind::Breakpoint;
        break;
    case Simulator::Result::Watch: {
        stop.kind = Stop::Kind::Watchpoint;
        stop.address = core.watchHit().address;
        using Watch = armv6m::Core::Watch;
        Watch kind = core.watchHit().kind;
        stop.watch = kind == Watch::Write ? 'w' : kind == Watch::Read ? 'r' : 'a';
        break;
    }
    case Simulator::Result::Fault: {
        stop.kind = Stop::Kind::Fault;
        stop.signal = kSigSegv;
        // EXC_RETURN in LR says which stack took the frame: bit 2 set, the process stack.
        uint32_t frame = core.reg(14) & 4 ? core.psp() : core.msp();
        uint32_t stackedPc = 0;
        // The exception frame holds R0 to R3, R12, LR, PC and xPSR as words, so the PC is the
        // seventh, at 6 * 4 = 24. It has to come from the frame because the core's own PC has
        // already moved on to the handler.
        sim_.core().debugRead(frame + 24, 4, stackedPc);
        stop.message = "HardFault taken; the faulting instruction is at " + hex(stackedPc) + "\n";
        break;
    }
    case Simulator::Result::Stopped: {
        const std::string &reason = *sim_.exitReason();
        stop.kind = Stop::Kind::Fault;
        // rfind with position 0 tests for a prefix: a reason that begins with "lockup" is reported
        // as a segmentation fault, any other as a trap.
        stop.signal = reason.rfind("lockup", 0) == 0 ? kSigSegv : kSigTrap;
        stop.message = "firmware stopped: " + reason + "\n";
        break;
    }
    }
    return stop;
}

Stop BoardTarget::step() {
    return stopFor(travel_.step());
}

std::optional<Stop> BoardTarget::stepBack() {
    Stop stop;
    // False from travel_ means there is nothing earlier to go back to, which the debugger sees as
    // the start of the history.
    stop.kind = travel_.stepBack() ? Stop::Kind::Step : Stop::Kind::Start;
    return stop;
}

std::optional<Stop> BoardTarget::resumeBack(const std::function<bool()> &interrupted) {
    std::optional<Simulator::Result> result = travel_.continueBack(interrupted);
    // No result means the start of the history was reached, and Halted that the user interrupted
    // the search. Both are answered below, with different signals; a breakpoint or watchpoint
    // found on the way back goes through stopFor.
    if (result && *result != Simulator::Result::Halted)
        return stopFor(*result);
    Stop stop;
    stop.kind = result ? Stop::Kind::Halted : Stop::Kind::Start;
    stop.signal = result ? kSigInt : kSigTrap;
    return stop;
}

// Steps off a breakpoint at the current PC, so that the run does not begin on it. Returns a Stop
// only if that one instruction ended in something else than a plain step, such as a fault or a
// watchpoint; otherwise resume carries on.
std::optional<Stop> BoardTarget::leaveBreakpoint() {
    if (!sim_.core().breakpointAt(sim_.core().reg(15)))
        return std::nullopt;
    Stop first = step();
    return first.kind == Stop::Kind::Step ? std::nullopt : std::optional(first);
}

Stop BoardTarget::resume(const std::function<bool()> &interrupted) {
    if (std::optional<Stop> first = leaveBreakpoint())
        return *first;
    using Clock = std::chrono::steady_clock;
    auto polled = Clock::now();
    for (;;) {
        // The last slice is cut short at the end of the run. From 0 with until at 0.025, the
        // slices end at 0.01, 0.02 and 0.025.
        double next = std::min(options_.until, sim_.seconds() + kSliceSeconds);
        Simulator::Result result = travel_.run(next);
        if (result != Simulator::Result::Reached)
            return stopFor(result);
        if (options_.slice)
            options_.slice();
        // Checked only after a slice that ran its full length, as any other result has already
        // returned. When the time is up and quit asks as well, the reason given is the duration.
        if (sim_.seconds() >= options_.until || (options_.quit && options_.quit())) {
            endReason_ = sim_.seconds() >= options_.until ? "duration" : "interrupted";
            Stop end;
            end.kind = Stop::Kind::Ended;
            return end;
        }
        if (Clock::now() - polled >= kPollInterval) {
            polled = Clock::now();
            if (interrupted()) {
                Stop stop;
                stop.signal = kSigInt;
                return stop;
            }
        }
    }
}

// The marks are taken after the chip reset, so that the first instruction counts from zero.
void BoardTarget::reset() {
    sim_.reset();
    markReset();
    travel_.changed();
}

// "goto CYCLE" or "goto TIME" ("1.5s", "200ms"), counted as `monitor cycles` counts them.
std::string BoardTarget::goTo(const std::string &where) {
    // Digits alone make a cycle and a parsed duration a time; if both held, the time would be
    // used. strtoull's value matters only when isCycle is true.
    std::optional<double> seconds = lpc810cli::parseDuration(where);
    unsigned long long cycle = std::strtoull(where.c_str(), nullptr, 10);
    bool isCycle = !where.empty() && where.find_first_not_of("0123456789") == std::string::npos;
    if (!seconds && !isCycle)
        return "goto: " + where + " is neither a cycle (123456) nor a time (1.5s, 200ms)\n";
    // Times count from the last reset while until is absolute: with the reset at 2 s, 1.5s means
    // 3.5 s.
    if (seconds && secondsAtReset_ + *seconds > options_.until)
        return "goto: " + where + " is past the end of the run (--for)\n";
    if (seconds)
        travel_.goToSeconds(secondsAtReset_ + *seconds);
    else
        travel_.goTo(cyclesAtReset_ + cycle);
    return "at " + hex(sim_.core().reg(15)) + "\n" + monitor("cycles");
}

std::string BoardTarget::history() const {
    const lpc810sim::History &h = travel_.history();
    char text[320];
    // Signed, as the history may begin before the last reset: a first snapshot at cycle 100 and a
    // reset at 500 print -400.
    std::snprintf(text, sizeof text,
                  "history_start_cycles: %lld\nhistory_start_seconds: %.9f\n"
                  "snapshots: %zu\nbytes: %zu\nbudget_bytes: %zu\n",
                  (long long)(h.first().cycle - cyclesAtReset_),
                  h.first().seconds - secondsAtReset_, h.count(), h.bytes(), h.budget());
    return text;
}

std::string BoardTarget::monitor(const std::string &command) {
    if (command == "reset") {
        reset();
        return "chip reset, halted at " + hex(sim_.core().reg(15)) + "\n";
    }
    if (command == "cycles") {
        char text[160];
        std::snprintf(text, sizeof text,
                      "cycles: %llu\ninstructions: %llu\nsimulated_seconds: %.9f\n",
                      (unsigned long long)(sim_.cycles() - cyclesAtReset_),
                      (unsigned long long)(sim_.core().instructions() - instructionsAtReset_),
                      sim_.seconds() - secondsAtReset_);
        return text;
    }
    if (command.rfind("goto ", 0) == 0)
        return goTo(command.substr(5));
    if (command == "history")
        return history();
    // Both verbs have four letters, so with the space the file name begins at index 5. "save"
    // without a name matches neither and falls through to the help text.
    for (auto [verb, f] :
         {std::pair{"save", &snapshots_.save}, std::pair{"load", &snapshots_.load}}) {
        std::string file = command.substr(0, 5) == std::string(verb) + " " ? command.substr(5) : "";
        if (file.empty())
            continue;
        if (!*f)
            return "no snapshots here\n";
        std::string said = (*f)(file) + "\n";
        // A loaded board is a change the history's later part did not see.
        if (verb == std::string("load"))
            travel_.changed();
        return said;
    }
    std::string help =
        "monitor reset       reset the chip and halt at its first instruction\n"
        "monitor cycles      core cycles, instructions and simulated seconds since reset\n"
        "monitor goto CYCLE  go back or forward to a cycle, or a time: goto 1.5s\n"
        "monitor history     how far back reverse execution reaches, in how many snapshots and "
        "bytes\n"
        "monitor save FILE   save the whole board to FILE (for --load)\n"
        "monitor load FILE   the board as saved in FILE (then 'maintenance flush register-cache')\n"
        "monitor help        this list\n";
    return command == "help" ? help : "unknown command: " + command + "\n" + help;
}

} // namespace gdb
