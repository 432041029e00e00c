#pragma once

// The command's options as parsed, and the plan checked from them before anything opens: each
// check one line on stderr that names the option, in one place for run, serve and test.
// An option of every board (run, serve, a scenario's options): a field in Options, its
// definition in addBoardOptions, its check in checkBoard into a field of BoardPlan, and its use
// in buildBoard. An option of run alone: RunPlan and checkRun.
#include "image.h"
#include "options.h"
#include "simulator.h"
#include "snapshots.h"

#include <optional>
#include <string>
#include <vector>

namespace lpc810cli {

// What the parser fills in, unchecked.
struct Options {
    std::string image;
    std::string duration;
    double baud = 115200;
    std::string frame = "8N1";
    std::string serial = "stdio";
    std::string serial1; // "": no terminal on USART1
    std::vector<std::string> sends;
    bool events = false;
    std::vector<std::string> eventPins;
    std::string traceFile, vcdFile, svgFile, insnFile, traceStart, traceStop, profileFile,
        coverageFile;
    std::vector<std::string> measured;
    bool report = false;
    bool noFastForward = false;
    bool noJit = false;
    bool zeroWait = false;
    double vdd = lpc810sim::Net::kDefaultVdd;
    std::vector<std::string> drives;
    std::string boardFile, busTraceFile, flashFile;
    std::string recordFile, replayFile;
    std::string loadFile;            // --load
    std::vector<std::string> saveAt; // --save-at: TIME FILE pairs
    int gdbPort = -1;
    int port = 8810; // serve's
    std::vector<std::string> expected, failTexts;
    std::string timeout;
    bool forGiven = false, timeoutGiven = false;
    bool semihosting = false;
    std::string commandLine;
    // test's
    std::vector<std::string> scenarios;
    unsigned jobs = 0; // 0: one per core
    // --image: in place of each scenario's image:
    std::string scenarioImage;
    std::string junitFile, waveformDir = ".";
};

// The board every command builds: the image, the serial line's shape, how the core runs, the
// supply, the board and flash files, and what the outside does to it at set times.
struct BoardPlan {
    std::string image;
    double baud;
    lpc810sim::FrameFormat frame;
    double vdd;
    bool fastForward, translate, zeroWait;
    std::string boardFile, flashFile;
    std::vector<TimedText> sends;
    std::vector<PinDrive> drives;
    std::vector<std::vector<lpc810sim::Simulator::VoltPoint>> series; // of the drives with a CSV
};

// run's plan on top: the end of the run, the serial texts it waits for, where its lines go and
// the pins whose changes it prints.
struct RunPlan {
    BoardPlan board;
    double until;
    bool timed = false; // `until` is the --timeout (or its default), not the --for
    std::vector<std::string> expected, failTexts;
    SerialSpec serial;
    std::optional<SerialSpec> serial1;
    uint32_t eventMask;
    SavesAt saves = {};
};

// What run traces and measures in the image's code.
struct CodePlan {
    std::optional<uint32_t> traceStart, traceStop;
    std::vector<uint32_t> measured;
};

// nullopt after one line on stderr for the first bad option.
std::optional<BoardPlan> checkBoard(const Options &o);
std::optional<RunPlan> checkRun(const Options &o);
// The functions and addresses the options name, found in `image`.
std::optional<CodePlan> checkCode(const Options &o, const lpc810sim::Image &image);

} // namespace lpc810cli
