/*
 * Reads an ELF file once, in the constructor, and answers later queries from its own copies.
 * Program headers supply the loaded bytes, keyed by physical address; section headers supply the
 * allocated sections and the symbol table. Problems with the file end construction with a
 * runtime_error that starts with the path. The byte queries build on each other: word() and
 * halfword() decode what bytes() returns, and flash() sizes its result with loadEnd().
 */
#include "elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

struct ElfCloser {
    void operator()(Elf *e) const { elf_end(e); }
};

} // namespace

ElfImage::ElfImage(const std::string &path) {
    auto fail = [&](const std::string &what) { throw std::runtime_error(path + ": " + what); };
    // libelf requires this version handshake before elf_begin.
    if (elf_version(EV_CURRENT) == EV_NONE)
        fail("libelf is out of date");
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        fail("cannot open");
    std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        close(fd);
        fail("not an ELF file");
    }

    // Loaded bytes by physical (load) address, from the program headers.
    size_t phnum = 0;
    elf_getphdrnum(elf.get(), &phnum);
    size_t fileSize = 0;
    // This pointer belongs to the Elf handle and dies with it, so segment contents are copied into
    // vectors.
    const char *file = elf_rawfile(elf.get(), &fileSize);
    for (size_t i = 0; i < phnum; ++i) {
        GElf_Phdr ph;
        // Segments without file bytes, such as pure zero-initialised data, have nothing to load.
        if (!gelf_getphdr(elf.get(), static_cast<int>(i), &ph) || ph.p_type != PT_LOAD ||
            ph.p_filesz == 0)
            continue;
        if (ph.p_offset + ph.p_filesz > fileSize)
            fail("segment outside the file");
        segments_.push_back(
            {static_cast<uint32_t>(ph.p_paddr),
             std::vector<uint8_t>(file + ph.p_offset, file + ph.p_offset + ph.p_filesz)});
    }

    size_t shstrndx = 0;
    elf_getshdrstrndx(elf.get(), &shstrndx);
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf.get(), scn)) != nullptr;) {
        GElf_Shdr sh;
        gelf_getshdr(scn, &sh);
        const char *name = elf_strptr(elf.get(), shstrndx, sh.sh_name);
        // Only sections that occupy target memory are kept. The flag is false for NOBITS sections,
        // which have an address and size but no contents in the file.
        if ((sh.sh_flags & SHF_ALLOC) != 0)
            sections_.push_back({name ? name : "", static_cast<uint32_t>(sh.sh_addr),
                                 static_cast<uint32_t>(sh.sh_size), sh.sh_type != SHT_NOBITS});
        if (sh.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        const size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        // Entry 0 of an ELF symbol table is the reserved null symbol.
        for (size_t i = 1; i < count; ++i) {
            GElf_Sym sym;
            gelf_getsym(data, static_cast<int>(i), &sym);
            const char *symName = elf_strptr(elf.get(), sh.sh_link, sym.st_name);
            if (!symName || !*symName)
                continue;
            const ElfSymbol s{static_cast<uint32_t>(sym.st_value),
                              static_cast<uint32_t>(sym.st_size), GELF_ST_TYPE(sym.st_info),
                              GELF_ST_BIND(sym.st_info), sym.st_shndx != SHN_UNDEF};
            // A global name wins over a local one of the same spelling.
            auto [it, inserted] = symbols_.emplace(symName, s);
            // emplace leaves an existing entry alone, so a later local never replaces anything,
            // while a later global or weak symbol does.
            if (!inserted && s.binding != STB_LOCAL)
                it->second = s;
        }
    }
    close(fd);
}

std::optional<ElfSymbol> ElfImage::symbol(const std::string &name) const {
    if (auto it = symbols_.find(name); it != symbols_.end())
        return it->second;
    return std::nullopt;
}

std::optional<ElfSection> ElfImage::section(const std::string &name) const {
    for (const ElfSection &s : sections_)
        if (s.name == name)
            return s;
    return std::nullopt;
}

// The range must lie within one segment; a range that runs across two adjoining segments throws.
std::string ElfImage::bytes(uint32_t loadAddress, uint32_t count) const {
    for (const Segment &s : segments_) {
        if (loadAddress >= s.loadAddress && loadAddress - s.loadAddress + count <= s.bytes.size()) {
            const auto *p = s.bytes.data() + (loadAddress - s.loadAddress);
            return std::string(p, p + count);
        }
    }
    throw std::out_of_range("nothing loaded at the address");
}

// Little-endian: bytes 01 02 03 04 give 0x04030201. The cast to uint8_t keeps a negative char from
// spreading ones into the upper bits.
uint32_t ElfImage::word(uint32_t loadAddress) const {
    const std::string b = bytes(loadAddress, 4);
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i)
        w = w << 8 | static_cast<uint8_t>(b[i]);
    return w;
}

uint16_t ElfImage::halfword(uint32_t loadAddress) const {
    const std::string b = bytes(loadAddress, 2);
    return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
}

// One past the highest loaded byte, or 0 when nothing is loaded.
uint32_t ElfImage::loadEnd() const {
    uint32_t end = 0;
    for (const Segment &s : segments_)
        end = std::max(end, static_cast<uint32_t>(s.loadAddress + s.bytes.size()));
    return end;
}

// The string index is the load address, counted from 0, and gaps between segments stay zero.
// Segments at 0 with 0x100 bytes and at 0x200 with 0x10 bytes give 0x210 bytes.
std::string ElfImage::flash() const {
    std::string out(loadEnd(), '\0');
    for (const Segment &s : segments_)
        std::copy(s.bytes.begin(), s.bytes.end(), out.begin() + s.loadAddress);
    return out;
}
