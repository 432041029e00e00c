#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace gdb {

// Why the target stopped, as the server reports it to GDB.
struct Stop {
    enum class Kind {
        Halted,     // before the first instruction, after a reset, or interrupted (Ctrl-C)
        Step,       // one instruction done
        Breakpoint, // at a Z0/Z1 address, before its instruction
        Watchpoint, // after the access that hit a Z2/Z3/Z4 watchpoint
        Fault,      // HardFault taken, lockup or clock stopped: `message` says which
        Ended,      // the run is over (its time is up, the firmware exited): W`exitCode`
        Start,      // going back, at the start of history: T05replaylog:begin
    };
    Kind kind = Kind::Halted;
    unsigned signal = 5;  // the signal GDB is told: 5 SIGTRAP, 2 SIGINT, 11 SIGSEGV, ...
    uint32_t address = 0; // Watchpoint: the address that was accessed
    char watch = 0;       // Watchpoint: 'w' write, 'r' read, 'a' access
    std::string message;  // for the GDB console (sent as O packets before the stop reply)
    uint8_t exitCode = 0; // Ended: the process's exit status as GDB shows it
};

// The simulated chip as the GDB server sees it. Registers are numbered as in the target
// description: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr, 17 msp, 18 psp, 19 primask, 20 control.
class Target {
  public:
    static constexpr unsigned kRegisters = 21;
    enum class Point { Software = 0, Hardware = 1, Write = 2, Read = 3, Access = 4 };

    virtual ~Target() = default;

    virtual uint32_t readRegister(unsigned n) = 0;
    virtual void writeRegister(unsigned n, uint32_t value) = 0;
    // Debugger accesses: through the same bus as the core, without the side effects a core read
    // would have. false: nothing there (the server replies E01).
    virtual bool readMemory(uint32_t address, uint8_t *data, size_t length) = 0;
    virtual bool writeMemory(uint32_t address, const uint8_t *data, size_t length) = 0;

    // Breakpoints (Software, Hardware) at an address; watchpoints over `length` bytes.
    // false: not supported there.
    virtual bool insertPoint(Point type, uint32_t address, uint32_t length) = 0;
    virtual bool removePoint(Point type, uint32_t address, uint32_t length) = 0;

    // Executes one instruction (or takes one exception entry).
    virtual Stop step() = 0;
    // Runs until a stop; calls `interrupted` every few milliseconds of wall time and stops with
    // Kind::Halted (signal 2) when it returns true.
    virtual Stop resume(const std::function<bool()> &interrupted) = 0;
    // Reverse execution, for a target that keeps its history (reversible()): back to the point
    // before the last step, or back to the latest stop at a breakpoint or watchpoint (a watched
    // write stops before the write), both Kind::Start at history's start; nullopt otherwise.
    virtual bool reversible() const { return false; }
    virtual std::optional<Stop> stepBack() { return std::nullopt; }
    virtual std::optional<Stop> resumeBack(const std::function<bool()> &) { return std::nullopt; }
    // The chip's reset, halted before the first instruction.
    virtual void reset() = 0;
    // A `monitor` command's text output; an unknown command gives its help.
    virtual std::string monitor(const std::string &command) = 0;
};

} // namespace gdb
