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
        if (end != number.c_str() + number.size() || !(value * unit.seconds <= kLongestRun))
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

std::optional<std::string> unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            std::string digits = text.substr(i + 1, 2);
            if (digits.size() != 2 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return std::nullopt;
            out += char(std::stoi(digits, nullptr, 16));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (b < 0x20 || b >= 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else
            out += c;
    }
    return out;
}

} // namespace lpc810cli
