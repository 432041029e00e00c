/*
 * Reads an ELF file through libelf and returns the file bytes of its loadable segments, in program
 * header order. A file that cannot be opened or parsed throws, while a single unusable header is
 * passed over without an error.
 */
#include "elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <stdexcept>

namespace armv6m::test {

std::vector<Segment> loadElf(const std::string &path) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        throw std::runtime_error("libelf unusable");
    }
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    Elf *elf = elf_begin(fd, ELF_C_READ, nullptr);
    size_t count = 0;
    if (elf == nullptr || elf_getphdrnum(elf, &count) != 0) {
        close(fd);
        throw std::runtime_error("not an ELF file: " + path);
    }
    std::vector<Segment> segments;
    size_t size = 0;
    const char *image = elf_rawfile(elf, &size);
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr header;
        if (gelf_getphdr(elf, int(i), &header) == nullptr || header.p_type != PT_LOAD ||
            header.p_filesz == 0 || header.p_offset + header.p_filesz > size) {
            continue;
        }
        const auto *start = reinterpret_cast<const uint8_t *>(image + header.p_offset);
        // Only p_filesz bytes are copied, so zero-initialised memory beyond them is left out. The
        // copy must precede elf_end, which releases the image.
        segments.push_back({uint32_t(header.p_paddr), {start, start + header.p_filesz}});
    }
    elf_end(elf);
    close(fd);
    return segments;
}

} // namespace armv6m::test
