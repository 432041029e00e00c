#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpc810sim {

class Lpc810;

// A firmware image that cannot be loaded; what() is one line that says why.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Symbol {
    std::string name;
    uint32_t address; // Thumb bit cleared for functions
    uint32_t size;
    bool function;
    bool global; // global or weak binding, not local
    bool weak;
};

// What a flashing tool takes from an ELF file: the bytes of the loadable segments at their load
// addresses in flash. Segments may also occupy SRAM (data and bss at their run addresses); the
// rest of the address space is refused.
struct Image {
    std::vector<uint8_t> flash; // from address 0, as long as the highest byte loaded
    std::vector<Symbol> symbols;

    // Address of a symbol, or throws ImageError.
    uint32_t address(const std::string &name) const;
    const Symbol *find(const std::string &name) const;
    // The function that contains `address`: the strong global name before weak aliases and
    // local names, demangled. Empty when none does.
    std::string functionAt(uint32_t address) const;
    const Symbol *functionSymbolAt(uint32_t address) const; // the same, or nullptr
};

Image loadImage(const std::string &path);

// A symbol's name as the source spells it: C++ names demangled ("_ZL6equalsPKcS0_" is
// "equals(char const*, char const*)"), any other name as it is.
std::string demangle(const std::string &name);

// Programs the flash as a flashing tool leaves it: erased bytes are 0xFF, and word 7 holds the
// checksum that makes words 0..7 sum to zero, which the boot ROM checks before it starts the
// image.
void program(Lpc810 &chip, const Image &image);

} // namespace lpc810sim
