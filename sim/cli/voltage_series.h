#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpc810cli {

// The pads take 0 V to 5 V from outside (they are 5 V tolerant).
constexpr double kMaxPadVolts = 5.0;

// "1.25V", "800mV" in volts, from 0 to kMaxPadVolts; nullopt for anything else.
std::optional<double> parseVolts(const std::string &text);

// A voltage against time from a CSV file: a line per point, SECONDS,VOLTS (e.g. 0.5,1.25), in
// order of time (two at one time make a step), blank lines and lines from # on ignored, and a
// first line of column names (one starting with a letter) skipped.
struct VoltagePoint {
    double seconds, volts;
};
struct SeriesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Throws SeriesError: "FILE:LINE: what is wrong", or "FILE: ..." for the file as a whole.
std::vector<VoltagePoint> readVoltageSeries(const std::string &path);

} // namespace lpc810cli
