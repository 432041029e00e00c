/*
 * Turns the text of command-line values into typed values, and escape turns raw bytes back into
 * printable text. Each parser takes the whole string and returns nullopt for anything malformed,
 * without printing, so reporting is left to the caller. The compound forms are split first and
 * their pieces handed on: parseDrive uses parsePin, parseDuration and parseVolts, and parseSend
 * uses unescape and parseDuration. Nothing is remembered between calls, so their order does not
 * matter.
 */
#include "options.h"

#include "voltage_series.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lpc810cli {

std::optional<double> parseDuration(const std::string &text) {
    static const struct {
        const char *suffix;
        double seconds, per; // a unit is seconds / per: 1e-6 is not a double, 1 / 1e6 rounds right
    } kUnits[] = {{"us", 1, 1e6}, {"ms", 1e-3, 1}, {"min", 60, 1}, {"s", 1, 1}, {"h", 3600, 1}};
    // The first matching suffix decides, so us and ms must stand before s: with s first, 500ms
    // would leave 500m as its number and be refused. As it is, it gives 500 * 1e-3 / 1 = 0.5.
    for (const auto &unit : kUnits) {
        std::string suffix = unit.suffix;
        if (text.size() <= suffix.size() ||
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string number = text.substr(0, text.size() - suffix.size());
        // strtod alone would also accept signs, spaces, exponents, hex, inf and nan; this refuses
        // -1s and 1e3s.
        if (number.find_first_not_of("0123456789.") != std::string::npos)
            return std::nullopt;
        char *end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        double seconds = value * unit.seconds / unit.per;
        // strtod stops at the second point of 1.2.3, which the end pointer shows. The negated
        // comparison also refuses the infinity that a very long number gives.
        if (end != number.c_str() + number.size() || !(seconds <= kLongestRun))
            return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

std::optional<unsigned> parsePin(const std::string &text) {
    if (text.size() != 6 || text.compare(0, 5, "PIO0_") != 0 || text[5] < '0' || text[5] > '5')
        return std::nullopt;
    return unsigned(text[5] - '0');
}

std::optional<PinDrive> parseDrive(const std::string &text) {
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    auto pin = parsePin(text.substr(0, eq));
    std::string value = text.substr(eq + 1);
    size_t at = value.rfind('@');
    if (!pin)
        return std::nullopt;
    if (value.size() > 4 && value.compare(value.size() - 4, 4, ".csv") == 0)
        return PinDrive{*pin, PinDrive::kSeries, 0, 0, value};
    if (at == std::string::npos)
        return std::nullopt;
    auto when = parseDuration(value.substr(at + 1));
    std::string level = value.substr(0, at);
    if (!when)
        return std::nullopt;
    // A plain 0 or 1 is taken as a logic level before parseVolts sees it.
    if (level == "0" || level == "1" || level == "z")
        return PinDrive{*pin, level == "z" ? -1 : level[0] - '0', *when, 0, {}};
    if (auto volts = parseVolts(level))
        return PinDrive{*pin, PinDrive::kVolts, *when, *volts, {}};
    return std::nullopt;
}

std::optional<lpc810sim::FrameFormat> parseFrame(const std::string &text) {
    using Parity = lpc810sim::FrameFormat::Parity;
    if (text.size() != 3 || text[0] < '7' || text[0] > '9' || (text[2] != '1' && text[2] != '2'))
        return std::nullopt;
    lpc810sim::FrameFormat f;
    f.dataBits = unsigned(text[0] - '0');
    f.stopBits = unsigned(text[2] - '0');
    switch (text[1]) {
    case 'N':
        f.parity = Parity::None;
        break;
    case 'E':
        f.parity = Parity::Even;
        break;
    case 'O':
        f.parity = Parity::Odd;
        break;
    default:
        return std::nullopt;
    }
    return f;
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
            unsigned byte = 0;
            // The range stops at the text's end, so from_chars cannot read beyond it, and \x4
            // fails because stop is one digit short. \x41 yields 65, and i then moves over both
            // digits.
            const char *digits = text.data() + i + 1,
                       *end = digits + std::min<size_t>(2, text.size() - i - 1);
            auto [stop, error] = std::from_chars(digits, end, byte, 16);
            if (error != std::errc() || stop != digits + 2)
                return std::nullopt;
            out += char(byte);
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
        // Where char is signed, 0xE9 would be negative and give a negative index into kHex;
        // unsigned, it gives digits 14 and 9, written \xe9.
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

std::optional<TimedText> parseSend(const std::string &text) {
    // Taking the last @ lets the text contain others: a@b@1s sends a@b at 1 s.
    size_t at = text.rfind('@');
    if (at == std::string::npos)
        return std::nullopt;
    auto bytes = unescape(text.substr(0, at));
    auto when = parseDuration(text.substr(at + 1));
    if (!bytes || !when)
        return std::nullopt;
    return TimedText{*bytes, *when};
}

std::optional<SerialSpec> parseSerial(const std::string &text) {
    if (text == "stdio")
        return SerialSpec{SerialSpec::Kind::Stdio};
    if (text == "pty")
        return SerialSpec{SerialSpec::Kind::Pty};
    const std::string prefix = "tcp:", waitSuffix = ",wait";
    bool wait = text.ends_with(waitSuffix);
    // The prefix is checked only further down, so both std::min calls keep a short text from
    // throwing or wrapping around. For tcp:4000,wait the port ends up as 4000.
    std::string port = text.substr(std::min(text.size(), prefix.size()));
    if (wait)
        port.resize(port.size() - std::min(port.size(), waitSuffix.size()));
    // At most five digits reach std::stoul, so it cannot throw; 99999 still gets there and is
    // refused by the comparison with 65535.
    if (text.compare(0, prefix.size(), prefix) != 0 || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    unsigned long n = std::stoul(port);
    if (n > 65535)
        return std::nullopt;
    return SerialSpec{SerialSpec::Kind::Tcp, uint16_t(n), wait};
}

} // namespace lpc810cli
