#include "image.h"

#include "chip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <memory>
#include <unistd.h>

namespace lpc810sim {

namespace {

bool inside(uint64_t start, uint64_t length, uint64_t base, uint64_t size) {
    return start >= base && start + length <= base + size;
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", (unsigned long long)value);
    return text;
}

struct ElfFile {
    int fd = -1;
    Elf *elf = nullptr;
    ~ElfFile() {
        if (elf)
            elf_end(elf);
        if (fd >= 0)
            close(fd);
    }
};

void readSymbols(Elf *elf, Image &image) {
    Elf_Scn *scn = nullptr;
    while ((scn = elf_nextscn(elf, scn)) != nullptr) {
        GElf_Shdr shdr;
        if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        size_t count = shdr.sh_entsize ? shdr.sh_size / shdr.sh_entsize : 0;
        for (size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (gelf_getsym(data, int(i), &sym) == nullptr)
                continue;
            int type = GELF_ST_TYPE(sym.st_info), bind = GELF_ST_BIND(sym.st_info);
            if ((type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) ||
                sym.st_shndx == SHN_UNDEF)
                continue;
            const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
            if (name == nullptr || *name == '\0' || *name == '$')
                continue;
            bool function = type == STT_FUNC;
            image.symbols.push_back(Symbol{name, uint32_t(sym.st_value) & (function ? ~1u : ~0u),
                                           uint32_t(sym.st_size), function, bind != STB_LOCAL,
                                           bind == STB_WEAK});
        }
    }
}

} // namespace

Image loadImage(const std::string &path) {
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw ImageError("libelf is unusable");
    ElfFile file;
    file.fd = open(path.c_str(), O_RDONLY);
    if (file.fd < 0)
        throw ImageError(path + ": " + std::strerror(errno));
    file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
    if (file.elf == nullptr || elf_kind(file.elf) != ELF_K_ELF)
        throw ImageError(path + ": not an ELF file");
    GElf_Ehdr ehdr;
    if (gelf_getehdr(file.elf, &ehdr) == nullptr)
        throw ImageError(path + ": not an ELF file");
    if (ehdr.e_ident[EI_CLASS] != ELFCLASS32 || ehdr.e_ident[EI_DATA] != ELFDATA2LSB ||
        ehdr.e_machine != EM_ARM)
        throw ImageError(path + ": not a 32-bit little-endian ARM ELF file");
    size_t phnum = 0;
    if (elf_getphdrnum(file.elf, &phnum) != 0 || phnum == 0)
        throw ImageError(path + ": no program headers, nothing to load");

    size_t fileSize = 0;
    const char *raw = elf_rawfile(file.elf, &fileSize);
    Image image;
    for (size_t i = 0; i < phnum; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(file.elf, int(i), &ph) == nullptr)
            throw ImageError(path + ": damaged program header");
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        bool runsInFlash = inside(ph.p_vaddr, ph.p_memsz, Lpc810::kFlashBase, Lpc810::kFlashSize);
        bool runsInSram = inside(ph.p_vaddr, ph.p_memsz, Lpc810::kSramBase, Lpc810::kSramSize);
        if (!runsInFlash && !runsInSram) {
            if (ph.p_vaddr < Lpc810::kFlashSize && ph.p_vaddr + ph.p_memsz > Lpc810::kFlashSize)
                throw ImageError(path + ": image is " + std::to_string(ph.p_vaddr + ph.p_memsz) +
                                 " bytes, more than the 4096 bytes of flash");
            throw ImageError(path + ": segment at " + hex(ph.p_vaddr) + " (" +
                             std::to_string(ph.p_memsz) + " bytes) lies outside flash and SRAM");
        }
        if (ph.p_filesz == 0)
            continue;
        if (!inside(ph.p_paddr, ph.p_filesz, Lpc810::kFlashBase, Lpc810::kFlashSize)) {
            if (ph.p_paddr < Lpc810::kFlashSize)
                throw ImageError(path + ": image is " + std::to_string(ph.p_paddr + ph.p_filesz) +
                                 " bytes, more than the 4096 bytes of flash");
            throw ImageError(path + ": segment loads at " + hex(ph.p_paddr) +
                             ", not in flash: a flashing tool cannot program it");
        }
        if (ph.p_offset + ph.p_filesz > fileSize)
            throw ImageError(path + ": segment beyond the end of the file");
        if (image.flash.size() < ph.p_paddr + ph.p_filesz)
            image.flash.resize(ph.p_paddr + ph.p_filesz, 0xFF);
        std::memcpy(image.flash.data() + ph.p_paddr, raw + ph.p_offset, ph.p_filesz);
    }
    if (image.flash.size() < 8)
        throw ImageError(path + ": no vector table at address 0");
    readSymbols(file.elf, image);
    return image;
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
    const Symbol *best = nullptr;
    auto rank = [](const Symbol &s) { return s.global ? (s.weak ? 1 : 2) : 0; };
    for (const Symbol &s : symbols) {
        if (!s.function || address < s.address || address >= s.address + (s.size ? s.size : 2))
            continue;
        if (best == nullptr || rank(s) > rank(*best) ||
            (rank(s) == rank(*best) && s.name < best->name))
            best = &s;
    }
    return best ? best->name : std::string();
}

void program(Lpc810 &chip, const Image &image) {
    auto &flash = chip.flash();
    flash.fill(0xFF);
    std::memcpy(flash.data(), image.flash.data(), image.flash.size());
    uint32_t sum = 0;
    for (unsigned i = 0; i < 7; ++i) {
        uint32_t word;
        std::memcpy(&word, flash.data() + 4 * i, 4);
        sum += word;
    }
    uint32_t check = 0u - sum;
    std::memcpy(flash.data() + 28, &check, 4);
}

} // namespace lpc810sim
