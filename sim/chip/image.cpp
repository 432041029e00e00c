/*
 * Turns an ELF file into a flat picture of the flash plus a symbol list, and puts that picture
 * into a chip. loadImage checks each segment before it copies any of its bytes, then collects the
 * symbols, so a caller gets a complete Image or an ImageError. The lookups search only the symbol
 * list, and program uses only the bytes.
 */
#include "image.h"

#include "chip.h"
#include "elf_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <vector>

namespace lpc810sim {

namespace {

// Both ranges exclude their end, so a block that ends exactly at base + size is inside. The 64-bit
// sums keep a 32-bit address near the top from wrapping round to a small end.
bool inside(uint64_t start, uint64_t length, uint64_t base, uint64_t size) {
    return start >= base && start + length <= base + size;
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", (unsigned long long)value);
    return text;
}

void readSymbols(const elf::File &file, Image &image) {
    for (const elf::Symbol &sym : file.symbols()) {
        // Names that begin with $ are ARM mapping symbols such as $t and $d, which mark code and
        // data and would clutter lookups.
        if ((sym.type != STT_FUNC && sym.type != STT_OBJECT && sym.type != STT_NOTYPE) ||
            !sym.defined || sym.name[0] == '$')
            continue;
        bool function = sym.type == STT_FUNC;
        // Bit 0 of a function's value is the Thumb flag: 0x101 is stored as 0x100, so address
        // comparisons work.
        image.symbols.push_back(Symbol{sym.name, sym.value & (function ? ~1u : ~0u), sym.size,
                                       function, sym.binding != STB_LOCAL,
                                       sym.binding == STB_WEAK});
    }
}

} // namespace

Image loadImage(const std::string &path) try {
    const elf::File file(path);
    if (file.elfClass() != ELFCLASS32 || file.dataEncoding() != ELFDATA2LSB ||
        file.machine() != EM_ARM)
        throw ImageError(path + ": not a 32-bit little-endian ARM ELF file");
    if (file.programHeaderCount() == 0)
        throw ImageError(path + ": no program headers, nothing to load");

    Image image;
    std::vector<std::pair<uint64_t, uint64_t>> loaded; // flash ranges written so far
    for (const elf::Segment &s : file.loadableSegments()) {
        const uint64_t vaddr = s.runAddress, paddr = s.loadAddress;
        if (s.fileSize > s.memorySize)
            throw ImageError(path + ": segment at " + hex(vaddr) + " has more bytes in the file (" +
                             std::to_string(s.fileSize) + ") than in memory (" +
                             std::to_string(s.memorySize) + ")");
        if (s.memorySize == 0)
            continue;
        // The run range counts the full memory size, bss included; the flash check further down
        // counts only the bytes in the file.
        bool runsInFlash = inside(vaddr, s.memorySize, Lpc810::kFlashBase, Lpc810::kFlashSize);
        bool runsInSram = inside(vaddr, s.memorySize, Lpc810::kSramBase, Lpc810::kSramSize);
        if (!runsInFlash && !runsInSram) {
            // Picks the clearer message for an image that outgrows flash: 0x200 bytes at 0xF00 end
            // at 4352.
            if (vaddr < Lpc810::kFlashSize && vaddr + s.memorySize > Lpc810::kFlashSize)
                throw ImageError(path + ": image is " + std::to_string(vaddr + s.memorySize) +
                                 " bytes, more than the 4096 bytes of flash");
            throw ImageError(path + ": segment at " + hex(vaddr) + " (" +
                             std::to_string(s.memorySize) + " bytes) lies outside flash and SRAM");
        }
        // A segment of bss alone programs nothing, so its load address is not checked.
        if (s.fileSize == 0)
            continue;
        if (!inside(paddr, s.fileSize, Lpc810::kFlashBase, Lpc810::kFlashSize)) {
            if (paddr < Lpc810::kFlashSize)
                throw ImageError(path + ": image is " + std::to_string(paddr + s.fileSize) +
                                 " bytes, more than the 4096 bytes of flash");
            throw ImageError(path + ": segment loads at " + hex(paddr) +
                             ", not in flash: a flashing tool cannot program it");
        }
        if (!s.inFile)
            throw ImageError(path + ": segment beyond the end of the file");
        // Segments that merely touch pass, since the ends are exclusive.
        for (auto [start, end] : loaded)
            if (paddr < end && start < paddr + s.fileSize)
                throw ImageError(path + ": segments overlap in flash at " +
                                 hex(std::max(start, paddr)));
        loaded.emplace_back(paddr, paddr + s.fileSize);
        // Segments may come in any order, so the vector only grows; gaps read 0xFF like erased
        // flash.
        if (image.flash.size() < paddr + s.fileSize)
            image.flash.resize(paddr + s.fileSize, 0xFF);
        std::memcpy(image.flash.data() + paddr, s.bytes.data(), s.fileSize);
    }
    // Eight bytes hold the initial stack pointer and the reset vector.
    if (image.flash.size() < 8)
        throw ImageError(path + ": no vector table at address 0");
    readSymbols(file, image);
    return image;
} catch (const elf::Error &e) {
    throw ImageError(e.what());
}

const Symbol *Image::find(const std::string &name) const {
    for (const Symbol &s : symbols)
        if (s.name == name)
            return &s;
    return nullptr;
}

uint32_t Image::address(const std::string &name) const {
    const Symbol *s = find(name);
    if (s == nullptr)
        throw ImageError("no symbol " + name + " in the image");
    return s->address;
}

std::string Image::functionAt(uint32_t address) const {
    const Symbol *s = functionSymbolAt(address);
    return s ? demangle(s->name) : std::string();
}

const Symbol *Image::functionSymbolAt(uint32_t address) const {
    const Symbol *best = nullptr;
    // Strong global beats weak, weak beats local; equal ranks go to the alphabetically first name,
    // so symbol order doesn't matter.
    auto rank = [](const Symbol &s) { return s.global ? (s.weak ? 1 : 2) : 0; };
    for (const Symbol &s : symbols) {
        // A symbol of size 0 counts as 2 bytes, one Thumb halfword, so its own address still finds
        // it.
        if (!s.function || address < s.address || address >= s.address + (s.size ? s.size : 2))
            continue;
        if (best == nullptr || rank(s) > rank(*best) ||
            (rank(s) == rank(*best) && s.name < best->name))
            best = &s;
    }
    return best;
}

std::string demangle(const std::string &name) {
    // Without this test a plain C name such as "i" would be decoded as a type, "int".
    if (name.compare(0, 2, "_Z") != 0)
        return name;
    int status = 0;
    // __cxa_demangle returns malloc memory, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

void program(Lpc810 &chip, const Image &image) {
    auto &flash = chip.flash();
    // Clears what an earlier program left beyond the new image, which must fit the flash, as
    // loadImage ensures.
    flash.fill(0xFF);
    std::memcpy(flash.data(), image.flash.data(), image.flash.size());
    uint32_t sum = 0;
    for (unsigned i = 0; i < 7; ++i) {
        uint32_t word;
        std::memcpy(&word, flash.data() + 4 * i, 4);
        sum += word;
    }
    // Unsigned wrap-around gives the two's complement: a sum of 0x10000400 yields 0xEFFFFC00. It
    // replaces whatever the image held in word 7.
    uint32_t check = 0u - sum;
    std::memcpy(flash.data() + 28, &check, 4);
}

} // namespace lpc810sim
