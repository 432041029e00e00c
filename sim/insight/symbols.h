#pragma once

#include "image.h"

#include <optional>
#include <unordered_map>

namespace lpc810sim {

// Code addresses of an image by function, looked up once per address.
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

// A code address given as a function's name or a number ("main", "0x1a4"); nullopt for
// anything else. Bit 0 (Thumb) is cleared.
std::optional<uint32_t> parseCodeAddress(const Image &image, const std::string &text);

} // namespace lpc810sim
