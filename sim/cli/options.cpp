#include "options.h"

#include <cmath>
#include <cstdlib>

namespace lpc810cli {

std::optional<double> parseDuration(const std::string &text) {
    static const struct {
        const char *suffix;
        double seconds;
    } kUnits[] = {{"ms", 1e-3}, {"min", 60}, {"s", 1}, {"h", 3600}};
    for (const auto &unit : kUnits) {
        std::string suffix = unit.suffix;
        if (text.size() <= suffix.size() ||
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string number = text.substr(0, text.size() - suffix.size());
        if (number.find_first_not_of("0123456789.") != std::string::npos)
            return std::nullopt;
        char *end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(value))
            return std::nullopt;
        return value * unit.seconds;
    }
    return std::nullopt;
}

std::optional<unsigned> parsePin(const std::string &text) {
    if (text.size() != 6 || text.compare(0, 5, "PIO0_") != 0 || text[5] < '0' || text[5] > '5')
        return std::nullopt;
    return unsigned(text[5] - '0');
}

std::optional<PinDrive> parseDrive(const std::string &text) {
    size_t eq = text.find('='), at = text.find('@');
    if (eq == std::string::npos || at == std::string::npos || at != eq + 2)
        return std::nullopt;
    auto pin = parsePin(text.substr(0, eq));
    auto when = parseDuration(text.substr(at + 1));
    char level = text[eq + 1];
    if (!pin || !when || (level != '0' && level != '1' && level != 'z'))
        return std::nullopt;
    return PinDrive{*pin, level == 'z' ? -1 : level - '0', *when};
}

} // namespace lpc810cli
