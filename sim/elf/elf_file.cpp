/*
 * Opens an ELF file through libelf and turns its program headers, section headers and symbol
 * tables into plain vectors. The constructor validates the file and copies three header fields;
 * the libelf handle and the descriptor then stay open until destruction, because the later methods
 * read through them on each call. Addresses and sizes are cut to 32 bits whatever the file's
 * class, so the class needs checking before they are relied on.
 */
#include "elf_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elf {

File::File(const std::string &path) : path_(path) {
    // libelf requires this call before its other functions, to agree on the ELF version in use.
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw Error("libelf is unusable");
    // Without blocking on a FIFO or a device: only a regular file is read.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw Error(path + ": " + std::strerror(errno));
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The destructor does not run when a constructor throws, so each failure after the open
        // releases by hand.
        release();
        throw Error(path + ": not a regular file");
    }
    elf_ = elf_begin(fd_, ELF_C_READ, nullptr);
    GElf_Ehdr ehdr;
    if (elf_ == nullptr || elf_kind(elf_) != ELF_K_ELF || gelf_getehdr(elf_, &ehdr) == nullptr) {
        release();
        throw Error(path + ": not an ELF file");
    }
    class_ = ehdr.e_ident[EI_CLASS];
    data_ = ehdr.e_ident[EI_DATA];
    machine_ = ehdr.e_machine;
}

File::~File() {
    release();
}

// Ends the libelf handle before closing the descriptor it reads from. Copes with a half-built
// object, and clearing both fields makes a second call harmless.
void File::release() {
    if (elf_)
        elf_end(elf_);
    if (fd_ >= 0)
        close(fd_);
    elf_ = nullptr;
    fd_ = -1;
}

size_t File::programHeaderCount() const {
    size_t count = 0;
    return elf_getphdrnum(elf_, &count) == 0 ? count : 0;
}

std::vector<Segment> File::loadableSegments() const {
    size_t fileSize = 0;
    const char *raw = elf_rawfile(elf_, &fileSize);
    std::vector<Segment> segments;
    for (size_t i = 0, count = programHeaderCount(); i < count; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf_, int(i), &ph) == nullptr)
            throw Error(path_ + ": damaged program header");
        if (ph.p_type != PT_LOAD)
            continue;
        // A segment without file bytes, such as one that only reserves zeroed memory, counts as in
        // the file whatever its offset.
        Segment s{uint32_t(ph.p_paddr),
                  uint32_t(ph.p_vaddr),
                  uint32_t(ph.p_filesz),
                  uint32_t(ph.p_memsz),
                  ph.p_filesz == 0 || ph.p_offset + ph.p_filesz <= fileSize,
                  {}};
        if (s.inFile)
            s.bytes.assign(raw + ph.p_offset, raw + ph.p_offset + ph.p_filesz);
        segments.push_back(std::move(s));
    }
    return segments;
}

std::vector<Section> File::sections() const {
    size_t names = 0;
    elf_getshdrstrndx(elf_, &names);
    std::vector<Section> sections;
    // Starting from null, elf_nextscn yields section 1 first, so the reserved section 0 is not
    // listed.
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf_, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr)
            continue;
        const char *name = elf_strptr(elf_, names, sh.sh_name);
        sections.push_back({name ? name : "", sh.sh_type, sh.sh_flags, uint32_t(sh.sh_addr),
                            uint32_t(sh.sh_size)});
    }
    return sections;
}

std::vector<Symbol> File::symbols() const {
    std::vector<Symbol> symbols;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf_, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        const size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        // Entry 0 of a symbol table is the reserved undefined symbol. An entry size of 0 gives a
        // count of 0 instead of a division by zero.
        for (size_t i = 1; data && i < count; ++i) {
            GElf_Sym sym;
            if (gelf_getsym(data, int(i), &sym) == nullptr)
                continue;
            // For a symbol table, sh_link is the index of the string table that holds its names.
            const char *name = elf_strptr(elf_, sh.sh_link, sym.st_name);
            if (name == nullptr || *name == '\0')
                continue;
            symbols.push_back({name, uint32_t(sym.st_value), uint32_t(sym.st_size),
                               GELF_ST_TYPE(sym.st_info), GELF_ST_BIND(sym.st_info),
                               sym.st_shndx != SHN_UNDEF});
        }
    }
    return symbols;
}

} // namespace elf
