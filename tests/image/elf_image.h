#pragma once

// A firmware image as the image checks read it with libelf: its symbols, its sections and the
// bytes that a flashing tool would write, by load address.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ElfSymbol {
    uint32_t value; // as in the symbol table: a Thumb function's address has bit 0 set
    uint32_t size;
    unsigned type;    // STT_*
    unsigned binding; // STB_*
    bool defined;
};

struct ElfSection {
    std::string name;
    uint32_t address;
    uint32_t size;
    bool loaded; // occupies bytes in the file (not NOBITS) and memory (SHF_ALLOC)
};

class ElfImage {
  public:
    // Throws std::runtime_error naming the file when it cannot be read.
    explicit ElfImage(const std::string &path);

    std::optional<ElfSymbol> symbol(const std::string &name) const;
    const std::map<std::string, ElfSymbol> &symbols() const { return symbols_; }
    std::optional<ElfSection> section(const std::string &name) const;
    const std::vector<ElfSection> &sections() const { return sections_; }

    // The little-endian word or halfword at a load address (flash); throws if nothing is
    // loaded there.
    uint32_t word(uint32_t loadAddress) const;
    uint16_t halfword(uint32_t loadAddress) const;
    std::string bytes(uint32_t loadAddress, uint32_t count) const;
    // Highest load address plus one: the flash the image takes.
    uint32_t loadEnd() const;
    // What a flashing tool writes: the bytes from address 0 to loadEnd(), gaps as 0.
    std::string flash() const;

  private:
    struct Segment {
        uint32_t loadAddress;
        std::vector<uint8_t> bytes;
    };
    std::vector<Segment> segments_;
    std::map<std::string, ElfSymbol> symbols_;
    std::vector<ElfSection> sections_;
};
