/*
 * Turns text into pad voltages: one value with its unit, or a CSV file of timed points. Both go
 * through number(), which gives nullopt for bad text; parseVolts passes that on, while
 * readVoltageSeries throws a SeriesError with the line. The reader makes one pass and stops at the
 * first bad line, so no partial list is returned.
 */
#include "voltage_series.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace lpc810cli {

namespace {

// The whole of `text`, spaces around it allowed, as a finite number.
std::optional<double> number(std::string text) {
    size_t first = text.find_first_not_of(" \t\r");
    size_t last = text.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    // strtod alone would also take nan, inf and hexadecimal.
    if (text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    char *end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Text left over, as in 1-2, is rejected; so is an infinity, as from 1e999, since its
    // difference with itself is NaN.
    if (end != text.c_str() + text.size() || !(value - value == 0))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseVolts(const std::string &text) {
    double scale = 1;
    std::string digits;
    // mV is tested first because it ends in V too: 800mV leaves 800, scaled to 0.8.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "mV") == 0) {
        scale = 1e-3;
        digits = text.substr(0, text.size() - 2);
    } else if (text.size() > 1 && text.back() == 'V') {
        digits = text.substr(0, text.size() - 1);
    } else {
        return std::nullopt;
    }
    // No sign passes here, so only the upper limit is left to check.
    if (digits.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    auto value = number(digits);
    if (!value || *value * scale > kMaxPadVolts)
        return std::nullopt;
    return *value * scale;
}

std::vector<VoltagePoint> readVoltageSeries(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        throw SeriesError(path + ": " + std::strerror(errno));
    std::vector<VoltagePoint> points;
    std::string line;
    for (unsigned n = 1; std::getline(in, line); ++n) {
        auto where = [&] { return path + ":" + std::to_string(n) + ": "; };
        std::string text = line.substr(0, line.find('#'));
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        size_t comma = text.find(',');
        if (n == 1 && std::isalpha(static_cast<unsigned char>(text[text.find_first_not_of(" \t")])))
            continue; // the columns' names
        // Without a comma, comma + 1 would wrap to 0 and take the whole line as volts. In 0,1,2
        // the second part is 1,2, which number() rejects.
        auto seconds = comma == std::string::npos ? std::nullopt : number(text.substr(0, comma));
        auto volts = comma == std::string::npos ? std::nullopt : number(text.substr(comma + 1));
        if (!seconds || !volts)
            throw SeriesError(where() + "expected SECONDS,VOLTS, e.g. 0.5,1.25: " + line);
        if (*seconds < 0)
            throw SeriesError(where() + "a time before the start of the run");
        if (!points.empty() && *seconds < points.back().seconds)
            throw SeriesError(where() + "the time goes back: the points go in order of time");
        if (*volts < 0 || *volts > kMaxPadVolts)
            throw SeriesError(where() + "give a voltage from 0 to 5 V, as the pads take");
        points.push_back({*seconds, *volts});
    }
    // getline ends the loop on a read error as it does at the end of the file; unchecked, a series
    // cut short would pass as whole.
    if (in.bad())
        throw SeriesError(path + ": " + std::strerror(errno));
    if (points.empty())
        throw SeriesError(path + ": no points (SECONDS,VOLTS per line)");
    return points;
}

} // namespace lpc810cli
