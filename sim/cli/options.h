#pragma once

#include <optional>
#include <string>

namespace lpc810cli {

// "500ms", "3s", "1.5min", "2h" in seconds, up to kLongestRun; nullopt for anything else.
constexpr double kLongestRun = 1e9; // about 32 years: far more than any run, and in cycle range

std::optional<double> parseDuration(const std::string &text);

// "PIO0_3" -> 3 for the six pins of the LPC810; nullopt otherwise.
std::optional<unsigned> parsePin(const std::string &text);

// A level the outside puts on an input pin from a moment on: "PIO0_1=0@1.5s"; the level "z"
// lets the pin go back to its pull-up.
struct PinDrive {
    unsigned pin;
    int level; // 0, 1, or -1 for released
    double seconds;
};
std::optional<PinDrive> parseDrive(const std::string &text);

// TEXT with the escapes \n, \r, \t, \\ and \xNN (two hex digits) replaced; nullopt for any
// other backslash sequence.
std::optional<std::string> unescape(const std::string &text);
// The other way: control characters, backslashes and bytes from 0x7F on written as escapes, so
// that TEXT (a serial text, a symbol name from an ELF file) prints as one harmless line.
std::string escape(const std::string &text);

} // namespace lpc810cli
