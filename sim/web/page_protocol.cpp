/*
 * Checks and converts what passes between the page and the board. Messages from the page are
 * parsed strictly, so that a misspelt word, a bad argument or a needless one gives nullopt; text
 * for the page is escaped to plain ASCII JSON. The header checks accept only loopback names with
 * the server's own port.
 */
#include "page_protocol.h"

#include <cstdio>
#include <cstdlib>

namespace lpc810web {

namespace {

std::optional<unsigned> parsePin(std::string_view text) {
    // "PIO0_3" gives 3. The digit must be 0 to 5 because the board uses the result as an index
    // into its button times.
    if (text.size() != 6 || text.substr(0, 5) != "PIO0_" || text[5] < '0' || text[5] > '5')
        return std::nullopt;
    return unsigned(text[5] - '0');
}

std::optional<double> parseSpeed(std::string_view text) {
    // strtod alone would also take spaces, signs, exponents, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    std::string number(text);
    char *end = nullptr;
    double speed = std::strtod(number.c_str(), &end);
    // "1.2.3" passes the character check, but strtod stops after "1.2", short of the end.
    if (end != number.c_str() + number.size() || !(speed >= kMinSpeed && speed <= kMaxSpeed))
        return std::nullopt;
    return speed;
}

} // namespace

std::optional<Command> parseCommand(std::string_view message) {
    size_t space = message.find(' ');
    std::string_view word = message.substr(0, space);
    std::string_view argument =
        space == std::string_view::npos ? std::string_view() : message.substr(space + 1);
    // Tells "reset" from "reset ", whose argument is empty but present and which is refused.
    bool hasArgument = space != std::string_view::npos;
    using Kind = Command::Kind;
    static const struct {
        std::string_view word;
        Kind kind;
    } kWords[] = {{"press", Kind::Press}, {"release", Kind::Release}, {"send", Kind::Send},
                  {"reset", Kind::Reset}, {"pause", Kind::Pause},     {"run", Kind::Run},
                  {"step", Kind::Step},   {"speed", Kind::Speed}};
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
            // Only the first space separates: "send a b" sends "a b".
            c.text = std::string(argument);
            return c;
        case Kind::Speed: {
            auto speed = parseSpeed(argument);
            if (!speed)
                return std::nullopt;
            c.speed = *speed;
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
    for (std::string name : {"127.0.0.1:", "localhost:"})
        if (host == name.append(std::to_string(port)))
            return true;
    return false;
}

bool allowedOrigin(std::string_view origin, uint16_t port) {
    constexpr std::string_view kScheme = "http://";
    return origin.empty() || (origin.substr(0, kScheme.size()) == kScheme &&
                              allowedHost(origin.substr(kScheme.size()), port));
}

} // namespace lpc810web
