/*
 * Translates both ways between code addresses and function names. CodeSymbols turns an address
 * into a demangled name and offset, caching the result, misses included. functionsNamed goes the
 * other way, trying ever looser readings of a name. parseCodeAddress and codeAddressProblem both
 * rest on it, so the second can explain why the first refused the same text.
 */
#include "symbols.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace lpc810sim {
namespace {

// "ns::f(int) const" without its parameter list and what follows it: "ns::f".
std::string withoutParameters(const std::string &name) {
    size_t close = name.rfind(')');
    if (close == std::string::npos)
        return name;
    int depth = 0;
    // Starts on the last ')' itself and walks left to its matching '(', so "f(int (*)(char))" is
    // cut at the outer pair and gives "f". A name whose match is at index 0 stays whole instead of
    // becoming empty.
    for (size_t i = close + 1; i-- > 0;) {
        depth += name[i] == ')' ? 1 : name[i] == '(' ? -1 : 0;
        if (depth == 0)
            return i == 0 ? name : name.substr(0, i);
    }
    return name;
}

// "(anonymous namespace)::f" and "ns::C::f" end in "f": the part after the last "::" outside
// brackets.
std::string lastPart(const std::string &name) {
    int depth = 0;
    // Stops at index 1 because the body reads name[i - 1]. Depth hides a "::" inside brackets:
    // "C<a::b>::f" gives "f".
    for (size_t i = name.size(); i-- > 1;) {
        char c = name[i];
        depth += c == ')' || c == '>' ? 1 : c == '(' || c == '<' ? -1 : 0;
        if (depth == 0 && c == ':' && name[i - 1] == ':')
            return name.substr(i + 1);
    }
    return name;
}

std::optional<uint32_t> parseNumber(const std::string &text) {
    // Demanding a hex digit after "0x" keeps out the blanks and signs strtoul would skip, as in
    // "0x-1".
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0 || !std::isxdigit((unsigned char)text[2]))
        return std::nullopt;
    char *end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    if (*end != '\0' || value > 0xFFFFFFFFul)
        return std::nullopt;
    return uint32_t(value);
}

} // namespace

// Returned references survive later insertions, since unordered_map does not move its elements
// when it rehashes.
const CodeSymbols::Entry &CodeSymbols::entry(uint32_t address) {
    auto it = cache_.find(address);
    if (it != cache_.end())
        return it->second;
    const Symbol *s = image_.functionSymbolAt(address);
    return cache_.emplace(address, s ? Entry{demangle(s->name), s->address} : Entry{"", address})
        .first->second;
}

std::string CodeSymbols::where(uint32_t address) {
    const Entry &e = entry(address);
    char text[24];
    if (e.name.empty()) {
        std::snprintf(text, sizeof text, "0x%08X", address);
        return text;
    }
    if (address == e.start)
        return e.name;
    std::snprintf(text, sizeof text, "+0x%X", address - e.start);
    return e.name + text;
}

std::vector<const Symbol *> functionsNamed(const Image &image, const std::string &name) {
    const std::function<std::string(const std::string &)> readings[] = {
        [](const std::string &s) { return s; },
        [](const std::string &s) { return demangle(s); },
        [](const std::string &s) { return withoutParameters(demangle(s)); },
        [](const std::string &s) { return lastPart(withoutParameters(demangle(s))); },
    };
    // The first reading with a match wins: a symbol named exactly "main" hides "ns::main".
    for (const auto &reading : readings) {
        std::vector<const Symbol *> found;
        for (const Symbol &s : image.symbols) {
            if (!s.function || reading(s.name) != name)
                continue;
            // Aliases at one address count once, so they do not make a name ambiguous.
            bool known = false;
            for (const Symbol *f : found)
                known = known || f->address == s.address;
            if (!known)
                found.push_back(&s);
        }
        if (!found.empty())
            return found;
    }
    return {};
}

std::optional<uint32_t> parseCodeAddress(const Image &image, const std::string &text) {
    if (auto functions = functionsNamed(image, text); functions.size() == 1)
        return functions[0]->address & ~1u;
    if (auto number = parseNumber(text))
        return *number & ~1u;
    return std::nullopt;
}

std::string codeAddressProblem(const Image &image, const std::string &text) {
    auto functions = functionsNamed(image, text);
    // One match is never refused, so fewer than two means none.
    if (functions.size() < 2)
        return "give a function of the image or an address like 0x1a4";
    std::string problem = "names " + std::to_string(functions.size()) + " functions:";
    for (const Symbol *f : functions) {
        char address[16];
        // Printed in the form parseNumber reads, so it can be typed back to pick one function.
        std::snprintf(address, sizeof address, "0x%X", f->address & ~1u);
        problem += std::string(f == functions[0] ? " " : ", ") + demangle(f->name) + " at " +
                   address + " (" + f->name + ")";
    }
    return problem;
}

} // namespace lpc810sim
