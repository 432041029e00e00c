#pragma once

#include "frame.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lpc810cli {

// "500ms", "3s", "1.5min", "2h" in seconds, up to kLongestRun; nullopt for anything else.
constexpr double kLongestRun = 1e9; // about 32 years: far more than any run, and in cycle range

std::optional<double> parseDuration(const std::string &text);

// "PIO0_3" -> 3 for the six pins of the LPC810; nullopt otherwise.
std::optional<unsigned> parsePin(const std::string &text);

// A level the outside puts on an input pin from a moment on: "PIO0_1=0@1.5s"; the level "z"
// lets the pin go back to its pull-up. A voltage instead of the level ("PIO0_1=1.25V@0.5s",
// "800mV"), or a piecewise-linear series from a CSV file ("PIO0_1=ramp.csv").
struct PinDrive {
    static constexpr int kVolts = 2, kSeries = 3;
    unsigned pin;
    int level; // 0, 1, -1 for released, kVolts or kSeries
    double seconds = 0;
    double volts = 0;
    std::string series; // the CSV file's path
};
std::optional<PinDrive> parseDrive(const std::string &text);

// TEXT with the escapes \n, \r, \t, \\ and \xNN (two hex digits) replaced; nullopt for any
// other backslash sequence.
std::optional<std::string> unescape(const std::string &text);
// The other way: control characters, backslashes and bytes from 0x7F on written as escapes, so
// that TEXT (a serial text, a symbol name from an ELF file) prints as one harmless line.
std::string escape(const std::string &text);

// A character shape: data bits 7, 8 or 9, parity N, E or O, stop bits 1 or 2, as in "8N1".
std::optional<lpc810sim::FrameFormat> parseFrame(const std::string &text);

// Bytes the terminal sends at a moment of simulated time: "TEXT@TIME", split at the last @, with
// the escapes \n, \r, \t, \\ and \xNN in TEXT.
struct TimedText {
    std::string bytes;
    double seconds;
};
std::optional<TimedText> parseSend(const std::string &text);

// Where the board's serial line meets the host: "stdio", "pty" or "tcp:PORT" (0: any free port),
// "tcp:PORT,wait" for a run that starts once a client is connected.
struct SerialSpec {
    enum class Kind { Stdio, Pty, Tcp } kind;
    uint16_t port = 0;
    bool wait = false;
};
std::optional<SerialSpec> parseSerial(const std::string &text);

} // namespace lpc810cli
