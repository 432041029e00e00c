#include "board_target.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace gdb {

namespace {

using lpc810sim::Simulator;

constexpr unsigned kSigInt = 2, kSigTrap = 5, kSigSegv = 11;
// A run goes in slices of simulated time; between them the command and the debugger get a look.
constexpr double kSliceSeconds = 0.01;
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

BoardTarget::BoardTarget(Simulator &sim, Options options, Snapshots snapshots)
    : sim_(sim), options_(std::move(options)), snapshots_(std::move(snapshots)) {
    sim_.core().setStopOnFault(true);
    markReset();
}

BoardTarget::~BoardTarget() {
    sim_.core().setStopOnFault(false);
}

void BoardTarget::markReset() {
    cyclesAtReset_ = sim_.cycles();
    instructionsAtReset_ = sim_.core().instructions();
    secondsAtReset_ = sim_.seconds();
}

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
}

// Whole aligned words where the range allows, so that a peripheral register is read as the
// word it is; bytes at the ragged ends.
bool BoardTarget::readMemory(uint32_t address, uint8_t *data, size_t length) {
    while (length > 0) {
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
    if (address < Lpc810::kFlashSize && length <= Lpc810::kFlashSize - address && !sramAtZero) {
        sim_.chip().loadFlash(address, std::span<const uint8_t>(data, length));
        return true;
    }
    while (length > 0) {
        unsigned size = (address & 3) == 0 && length >= 4 ? 4 : 1;
        uint32_t value = 0;
        std::memcpy(&value, data, size);
        if (!sim_.core().debugWrite(address, size, value))
            return false;
        address += size;
        data += size;
        length -= size;
    }
    return true;
}

bool BoardTarget::setPoint(Point type, uint32_t address, uint32_t length, bool on) {
    armv6m::Core &core = sim_.core();
    switch (type) {
    case Point::Software:
    case Point::Hardware:
        core.setBreakpoint(address, on);
        return true;
    case Point::Write:
        core.setWatchpoint(address, length, armv6m::Core::Watch::Write, on);
        return true;
    case Point::Read:
        core.setWatchpoint(address, length, armv6m::Core::Watch::Read, on);
        return true;
    case Point::Access:
        core.setWatchpoint(address, length, armv6m::Core::Watch::Access, on);
        return true;
    }
    return false;
}

bool BoardTarget::insertPoint(Point type, uint32_t address, uint32_t length) {
    return setPoint(type, address, length, true);
}

bool BoardTarget::removePoint(Point type, uint32_t address, uint32_t length) {
    return setPoint(type, address, length, false);
}

Stop BoardTarget::stopFor(Simulator::Result result) {
    Stop stop;
    if (std::optional<int> status = options_.exited ? options_.exited() : std::nullopt) {
        endReason_ = "semihosting exit";
        stop.kind = Stop::Kind::Ended;
        stop.exitCode = uint8_t(*status);
        return stop;
    }
    const armv6m::Core &core = sim_.core();
    switch (result) {
    case Simulator::Result::Reached:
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
        sim_.core().debugRead(frame + 24, 4, stackedPc);
        stop.message = "HardFault taken; the faulting instruction is at " + hex(stackedPc) + "\n";
        break;
    }
    case Simulator::Result::Stopped: {
        const std::string &reason = *sim_.exitReason();
        stop.kind = Stop::Kind::Fault;
        stop.signal = reason.rfind("lockup", 0) == 0 ? kSigSegv : kSigTrap;
        stop.message = "firmware stopped: " + reason + "\n";
        break;
    }
    }
    return stop;
}

Stop BoardTarget::step() {
    return stopFor(sim_.step());
}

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
        double next = std::min(options_.until, sim_.seconds() + kSliceSeconds);
        Simulator::Result result = sim_.run(next);
        if (result != Simulator::Result::Reached)
            return stopFor(result);
        if (options_.slice)
            options_.slice();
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

void BoardTarget::reset() {
    sim_.reset();
    markReset();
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
    for (auto [verb, f] :
         {std::pair{"save", &snapshots_.save}, std::pair{"load", &snapshots_.load}}) {
        std::string file = command.substr(0, 5) == std::string(verb) + " " ? command.substr(5) : "";
        if (file.empty())
            continue;
        return *f ? (*f)(file) + "\n" : std::string("no snapshots here\n");
    }
    std::string help =
        "monitor reset      reset the chip and halt at its first instruction\n"
        "monitor cycles     core cycles, instructions and simulated seconds since "
        "reset\n"
        "monitor save FILE  save the whole board to FILE (for --load)\n"
        "monitor load FILE  the board as saved in FILE (then 'maintenance flush register-cache')\n"
        "monitor help       this list\n";
    return command == "help" ? help : "unknown command: " + command + "\n" + help;
}

} // namespace gdb
