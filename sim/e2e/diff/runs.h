#pragma once

// A program run to its end on the simulated board, each way the simulator offers, and what it
// left behind.
#include "pins.h"
#include "program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace diff {

struct Way {
    bool translated, fastForward;
    std::string name() const;
};
inline constexpr Way kWays[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// Everything a run can leave different: registers, counts, SRAM, the pins with every change
// they made, SysTick as the debugger reads it, FLASHCFG.
struct State {
    std::string end; // "at the end", or how the run stopped instead
    uint32_t r[16] = {}, xpsr = 0;
    uint64_t cycles = 0, instructions = 0;
    std::vector<uint8_t> sram;
    uint32_t pin0 = 0;
    std::vector<lpc810sim::PinChange> changes;
    // false: the debugger took the board back, and `changes` has those of the spans run again
    // too; the pins' end state is compared, not the changes.
    bool changesInOrder = true;
    uint32_t sysTick[3] = {}; // SYST_CSR, SYST_RVR, SYST_CVR
    uint32_t flashCfg = 0;
};

inline constexpr double kTimeLimit = 0.5; // simulated seconds; every program ends well before

// In one run(), or with `cuts` != 0 in many short ones, their lengths random from that seed;
// with `reloaded`, each cut saves the board and loads it into a fresh one that runs that way.
State runDirect(const Program &program, Way way, uint32_t cuts = 0,
                std::optional<Way> reloaded = std::nullopt);
// What the debugger does before it lets the program run to its end.
struct Session {
    unsigned steps = 0; // single steps from reset
    // A breakpoint, or a watchpoint over 4 bytes ('2' write, '3' read, '4' access), that the
    // program may stop at up to `hits` times before it is removed.
    char point = 0; // '0' breakpoint, '2'..'4' watchpoint, 0 none
    uint32_t address = 0;
    unsigned hits = 0;
    unsigned stepsAtStop = 0; // single steps after each of those stops
    // Then as many steps back and, with a point, a continue back to its stop before: the run
    // to the end from there is the same.
    unsigned back = 0;
    std::string describe() const;
};

// Through the GDB server over a socket: the session, with a breakpoint at the end, then the
// registers, the cycle counter and memory as a debugger reads them.
State runGdb(const Program &program, Way way, const Session &session);

// The first thing that differs, "" when nothing does.
std::string difference(const State &a, const State &b);

} // namespace diff
