/*
 * Turns the page's text messages into checked Command values, writes bytes as JSON strings, and
 * decides which Host and Origin headers are accepted. parseCommand splits off the first word,
 * looks it up in a table, and lets the small parsers above it check the argument for that kind. A
 * result therefore holds pins and numbers within their ranges; nullopt means refusal, with a
 * reason in `why` where refuse was used.
 */
#include "page_protocol.h"

#include <cstdio>
#include <cstdlib>

namespace lpc810web {

namespace {

std::optional<unsigned> parsePin(std::string_view text) {
    if (text.size() != 6 || text.substr(0, 5) != "PIO0_" || text[5] < '0' || text[5] > '5')
        return std::nullopt;
    return unsigned(text[5] - '0');
}

// A plain decimal number, "-2.5" or "30", from `lowest` to `highest`: no exponent, no inf.
std::optional<double> parseNumber(std::string_view text, double lowest, double highest) {
    // The sign is skipped only where negatives are allowed, so with a lowest of 0.001 the '-' of
    // "-2" stays and fails the check below.
    std::string_view digits = text.substr(!text.empty() && text[0] == '-' && lowest < 0);
    if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    std::string number(text);
    char *end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    // strtod has to use up the whole text: "1.2.3" stops at the second point and "." converts
    // nothing, so both are refused. The range includes both ends.
    if (end != number.c_str() + number.size() || !(value >= lowest && value <= highest))
        return std::nullopt;
    return value;
}

// "NAME ARGUMENT": the part's name and the word after the last space.
bool splitPart(std::string_view argument, std::string &part, std::string_view &last) {
    // Splits at the last space, as the name may hold some: "my sensor 30.5" gives "my sensor" and
    // "30.5". A trailing space gives an empty last word, which the callers' parsers refuse.
    size_t space = argument.rfind(' ');
    if (space == std::string_view::npos || space == 0)
        return false;
    part = std::string(argument.substr(0, space));
    last = argument.substr(space + 1);
    return true;
}

std::optional<unsigned> parsePortPin(std::string_view text) {
    if (text.size() != 2 || text[0] != 'P' || text[1] < '0' || text[1] > '7')
        return std::nullopt;
    return unsigned(text[1] - '0');
}

} // namespace

std::optional<Command> parseCommand(std::string_view message, std::string *why, double vdd) {
    size_t space = message.find(' ');
    std::string_view word = message.substr(0, space);
    // npos is tested first because npos + 1 wraps to 0 and would make the whole message its own
    // argument.
    std::string_view argument =
        space == std::string_view::npos ? std::string_view() : message.substr(space + 1);
    // Told apart from an empty argument, so that "run " with a trailing space is refused by the
    // default case.
    bool hasArgument = space != std::string_view::npos;
    using Kind = Command::Kind;
    static const struct {
        std::string_view word;
        Kind kind;
    } kWords[] = {{"press", Kind::Press},
                  {"release", Kind::Release},
                  {"send", Kind::Send},
                  {"reset", Kind::Reset},
                  {"pause", Kind::Pause},
                  {"run", Kind::Run},
                  {"step", Kind::Step},
                  {"speed", Kind::Speed},
                  {"part-press", Kind::PartPress},
                  {"part-release", Kind::PartRelease},
                  {"temperature", Kind::Temperature},
                  {"volts", Kind::Volts}};
    auto refuse = [&](const std::string &text) -> std::optional<Command> {
        if (why != nullptr)
            *why = std::string(word) + ": " + text;
        return std::nullopt;
    };
    for (const auto &w : kWords) {
        if (w.word != word)
            continue;
        Command c;
        c.kind = w.kind;
        switch (w.kind) {
        case Kind::Press:
        case Kind::Release: {
            auto pin = parsePin(argument);
            if (!pin)
                return std::nullopt;
            c.pin = *pin;
            return c;
        }
        case Kind::Send:
            if (argument.empty())
                return std::nullopt;
            c.text = std::string(argument);
            return c;
        case Kind::Speed: {
            auto speed = parseNumber(argument, kMinSpeed, kMaxSpeed);
            if (!speed)
                return std::nullopt;
            c.speed = *speed;
            return c;
        }
        case Kind::PartPress:
        case Kind::PartRelease: {
            std::string_view pin;
            std::optional<unsigned> n;
            if (!splitPart(argument, c.part, pin) || !(n = parsePortPin(pin)))
                return refuse("give an expander's name and its pin, P0 to P7");
            c.pin = *n;
            return c;
        }
        case Kind::Temperature: {
            std::string_view value;
            std::optional<double> celsius;
            if (!splitPart(argument, c.part, value) ||
                !(celsius = parseNumber(value, kMinCelsius, kMaxCelsius)))
                return refuse("give a sensor's name and deg C, -55 to 125");
            c.celsius = *celsius;
            return c;
        }
        case Kind::Volts: {
            size_t gap = argument.find(' ');
            auto pin = parsePin(argument.substr(0, gap));
            std::optional<double> volts;
            // The gap is tested before the number is parsed, for the same wrap to 0. 0 and `vdd`
            // themselves are accepted.
            if (!pin || gap == std::string_view::npos ||
                !(volts = parseNumber(argument.substr(gap + 1), 0, vdd))) {
                char text[64];
                std::snprintf(text, sizeof text, "give a pin, PIO0_0 to PIO0_5, and 0 to %g V",
                              vdd);
                return refuse(text);
            }
            c.pin = *pin;
            c.volts = *volts;
            return c;
        }
        default:
            if (hasArgument)
                return std::nullopt;
            return c;
        }
    }
    return std::nullopt;
}

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        }
    }
    return out + "\"";
}

bool allowedHost(std::string_view host, uint16_t port) {
    // The whole string must match, port included: with port 8080 "localhost:8080" passes, while
    // "localhost" and "LOCALHOST:8080" do not.
    for (std::string name : {"127.0.0.1:", "localhost:"})
        if (host == name.append(std::to_string(port)))
            return true;
    return false;
}

bool allowedOrigin(std::string_view origin, uint16_t port) {
    constexpr std::string_view kScheme = "http://";
    // The scheme is compared before it is cut off, as substr throws when the start lies past the
    // end of a shorter origin.
    return origin.empty() || (origin.substr(0, kScheme.size()) == kScheme &&
                              allowedHost(origin.substr(kScheme.size()), port));
}

} // namespace lpc810web
