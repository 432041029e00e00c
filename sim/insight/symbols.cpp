/*
 * Names code addresses by the function that holds them and reads addresses back from text. Lookups
 * go through a cache that also keeps the misses.
 */
#include "symbols.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace lpc810sim {

const CodeSymbols::Entry &CodeSymbols::entry(uint32_t address) {
    auto it = cache_.find(address);
    if (it != cache_.end())
        return it->second;
    const Symbol *s = image_.functionSymbolAt(address);
    // References to the map's elements survive later insertions, so callers may hold on to the
    // entry.
    return cache_.emplace(address, s ? Entry{s->name, s->address} : Entry{"", address})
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

std::optional<uint32_t> parseCodeAddress(const Image &image, const std::string &text) {
    // A function's name wins over a number.
    if (const Symbol *s = image.find(text); s != nullptr && s->function)
        return s->address & ~1u;
    // strtoul would skip blanks or take a sign after the "0x", so a hex digit is required there
    // first.
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0 || !std::isxdigit((unsigned char)text[2]))
        return std::nullopt;
    char *end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    if (*end != '\0' || value > 0xFFFFFFFFul)
        return std::nullopt;
    return uint32_t(value) & ~1u;
}

} // namespace lpc810sim
