/*
 * Loads a firmware ELF file once and keeps its segments, allocated sections and symbols for later
 * queries. Reads by load address search the segments' bytes, and flash() lays those same bytes out
 * as one array. A name that is not found gives an empty optional, while an address with no data
 * throws.
 */
#include "elf_image.h"

#include "memory_map.h"

#include <algorithm>
#include <stdexcept>

namespace support {

ElfImage::ElfImage(const std::string &path) {
    const elf::File file(path);
    for (elf::Segment &s : file.loadableSegments()) {
        // A segment with no file bytes, such as zero-initialised data alone, adds nothing to flash
        // and needs no check against the file's end.
        if (s.fileSize == 0)
            continue;
        if (!s.inFile)
            throw elf::Error(path + ": segment beyond the end of the file");
        segments_.push_back(std::move(s));
    }
    for (const elf::Section &s : file.sections())
        if ((s.flags & SHF_ALLOC) != 0)
            sections_.push_back(s);
    for (const elf::Symbol &s : file.symbols()) {
        // emplace keeps the first entry, so a later local symbol changes nothing, while a later
        // non-local one replaces what is there.
        auto [it, inserted] = symbols_.emplace(s.name, s);
        if (!inserted && s.binding != STB_LOCAL)
            it->second = s;
    }
}

std::optional<elf::Symbol> ElfImage::symbol(const std::string &name) const {
    if (auto it = symbols_.find(name); it != symbols_.end())
        return it->second;
    return std::nullopt;
}

std::optional<elf::Section> ElfImage::section(const std::string &name) const {
    for (const elf::Section &s : sections_)
        if (s.name == name)
            return s;
    return std::nullopt;
}

std::string ElfImage::bytes(uint32_t loadAddress, uint32_t count) const {
    for (const elf::Segment &s : segments_) {
        if (loadAddress >= s.loadAddress && loadAddress - s.loadAddress + count <= s.fileSize) {
            const auto *p = s.bytes.data() + (loadAddress - s.loadAddress);
            return std::string(p, p + count);
        }
    }
    throw std::out_of_range("nothing loaded at the address");
}

uint32_t ElfImage::word(uint32_t loadAddress) const {
    const std::string b = bytes(loadAddress, 4);
    uint32_t w = 0;
    // Starts at the highest byte: 78 56 34 12 in memory gives 0x12345678. The cast stops bytes
    // from 0x80 up from sign-extending.
    for (int i = 3; i >= 0; --i)
        w = w << 8 | static_cast<uint8_t>(b[i]);
    return w;
}

uint16_t ElfImage::halfword(uint32_t loadAddress) const {
    const std::string b = bytes(loadAddress, 2);
    return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
}

uint32_t ElfImage::loadEnd() const {
    uint32_t end = 0;
    for (const elf::Segment &s : segments_)
        end = std::max(end, s.loadAddress + s.fileSize);
    return end;
}

std::vector<uint8_t> ElfImage::flash() const {
    // The copy below checks no bounds, so this test must come first.
    if (loadEnd() > kFlashSize)
        throw std::length_error("the image loads beyond the 4 KB of flash");
    std::vector<uint8_t> out(kFlashSize, 0);
    for (const elf::Segment &s : segments_)
        std::copy(s.bytes.begin(), s.bytes.end(), out.begin() + s.loadAddress);
    return out;
}

} // namespace support
