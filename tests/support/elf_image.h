#pragma once

// A firmware image as the tests read it: its symbols by name, the sections that occupy memory,
// and the bytes that a flashing tool would write, by load address.
#include "elf_file.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

class ElfImage {
  public:
    // Throws elf::Error when the file cannot be read.
    explicit ElfImage(const std::string &path);

    // A global name wins over a local one of the same spelling.
    std::optional<elf::Symbol> symbol(const std::string &name) const;
    const std::map<std::string, elf::Symbol> &symbols() const { return symbols_; }
    std::optional<elf::Section> section(const std::string &name) const;
    const std::vector<elf::Section> &sections() const { return sections_; } // SHF_ALLOC ones

    // The little-endian word or halfword at a load address (flash); throws if nothing is
    // loaded there.
    uint32_t word(uint32_t loadAddress) const;
    uint16_t halfword(uint32_t loadAddress) const;
    std::string bytes(uint32_t loadAddress, uint32_t count) const;
    // Highest load address plus one: the flash the image takes.
    uint32_t loadEnd() const;
    // The 4 KB of flash as a flashing tool writes them, 0 where nothing is loaded; throws if
    // the image loads beyond.
    std::vector<uint8_t> flash() const;

  private:
    std::vector<elf::Segment> segments_; // those with bytes in the file
    std::map<std::string, elf::Symbol> symbols_;
    std::vector<elf::Section> sections_;
};

} // namespace support
