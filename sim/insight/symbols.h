#pragma once

#include "image.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace lpc810sim {

// Code addresses of an image by function, looked up once per address. Names are demangled.
class CodeSymbols {
  public:
    explicit CodeSymbols(const Image &image) : image_(image) {}

    // The function that holds `address`, empty when none does.
    const std::string &function(uint32_t address) { return entry(address).name; }
    // "uart0SendChar+0x8", or "0x00000123" outside every function.
    std::string where(uint32_t address);

  private:
    struct Entry {
        std::string name;
        uint32_t start;
    };
    const Entry &entry(uint32_t address);

    const Image &image_;
    std::unordered_map<uint32_t, Entry> cache_;
};

// The functions of the image that `name` can mean, one per address, from the most exact reading
// that finds any: the symbol's own name ("_ZL6equalsPKcS0_", "main"), the demangled name with
// its parameters ("equals(char const*, char const*)"), without them ("ns::equals"), and the
// last part of that ("equals").
std::vector<const Symbol *> functionsNamed(const Image &image, const std::string &name);

// A code address given as a function's name (as functionsNamed takes it, when it means one
// function) or a number ("main", "equals", "0x1a4"); nullopt for anything else. Bit 0 (Thumb)
// is cleared.
std::optional<uint32_t> parseCodeAddress(const Image &image, const std::string &text);
// Why parseCodeAddress refuses `text`, in words for the end of an error line.
std::string codeAddressProblem(const Image &image, const std::string &text);

} // namespace lpc810sim
