/*
 * Tests the loading of firmware images and their programming into the chip's flash. writeElf()
 * builds small ELF files in the test directory from a list of segments, and loadImage() reads them
 * back. The parameterised cases each expect an ImageError with a given piece of text, and a
 * separate test covers paths that hold no ELF file. The last test takes a good image through
 * program() and inspects the flash.
 */
#include "chip.h"
#include "image.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lpc810sim {
namespace {

// filesz bytes come from the file and are stored at paddr, while the program uses them at vaddr. A
// memsz above filesz stands for bss, which takes no room in the file.
struct Segment {
    uint32_t vaddr, paddr, filesz, memsz;
};

// Writes a minimal ELF file with program headers only; segment contents are the bytes 0, 1, 2...
// The last `cut` bytes are left out, as in a file that was not written to the end.
std::string writeElf(const std::string &name, std::vector<Segment> segments,
                     unsigned char cls = ELFCLASS32, unsigned char data = ELFDATA2LSB,
                     uint16_t machine = EM_ARM, uint32_t cut = 0) {
    // Zeroed, so the section header fields say that there are none.
    Elf32_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = cls;
    eh.e_ident[EI_DATA] = data;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = machine;
    eh.e_version = EV_CURRENT;
    eh.e_phoff = sizeof eh;
    eh.e_ehsize = sizeof eh;
    eh.e_phentsize = sizeof(Elf32_Phdr);
    eh.e_phnum = uint16_t(segments.size());
    std::vector<char> body;
    std::vector<Elf32_Phdr> ph;
    // The contents start behind the file header and the program headers: at 52 + 32 = 84 for one
    // segment, at 116 for two.
    uint32_t offset = uint32_t(sizeof eh + segments.size() * sizeof(Elf32_Phdr));
    for (const Segment &s : segments) {
        ph.push_back(Elf32_Phdr{PT_LOAD, offset + uint32_t(body.size()), s.vaddr, s.paddr, s.filesz,
                                s.memsz, PF_R, 4});
        // The values wrap after 255, so a byte holds its index modulo 256.
        for (uint32_t i = 0; i < s.filesz; ++i)
            body.push_back(char(i));
    }
    std::string path = ::testing::TempDir() + name;
    // Closed when the function returns, so the contents are written out before the caller opens
    // the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(&eh), sizeof eh);
    out.write(reinterpret_cast<const char *>(ph.data()), std::streamsize(ph.size() * sizeof ph[0]));
    // cut must not exceed the size of body, or the subtraction wraps. The program headers still
    // give the full sizes, which is what makes the file look truncated.
    out.write(body.data(), std::streamsize(body.size() - cut));
    return path;
}

struct BadCase {
    const char *name;
    std::vector<Segment> segments;
    unsigned char cls, data;
    uint16_t machine;
    const char *message;
    // Last and with a default, so that rows for complete files can leave it out.
    uint32_t cut = 0;
};

class BadImage : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadImage, IsRefusedWithOneLine) {
    const BadCase &c = GetParam();
    std::string path = writeElf(c.name, c.segments, c.cls, c.data, c.machine, c.cut);
    try {
        // If this returns, FAIL reports it. An exception of another type is not caught below and
        // fails the test as well.
        loadImage(path);
        FAIL() << "loaded";
    } catch (const ImageError &e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

// In dataoverflow each segment fits alone, but the second would end at 4000 + 200 = 4200, past
// 4096. In overlap, 16 bytes load at 32, inside the first segment's 0 to 63. In ramload the load
// address itself lies in SRAM. A row's name also becomes part of the test's name, so it must be
// unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, BadImage,
    ::testing::Values(
        BadCase{"elf64", {{0, 0, 64, 64}}, ELFCLASS64, ELFDATA2LSB, EM_ARM, "32-bit little-endian"},
        BadCase{"bigendian", {{0, 0, 64, 64}}, ELFCLASS32, ELFDATA2MSB, EM_ARM, "32-bit little"},
        BadCase{"x86", {{0, 0, 64, 64}}, ELFCLASS32, ELFDATA2LSB, EM_386, "ARM"},
        BadCase{"outside",
                {{0, 0, 64, 64}, {0x20000000, 0x20000000, 4, 4}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "outside flash and SRAM"},
        BadCase{"toobig",
                {{0, 0, 4100, 4100}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "4100 bytes, more than the 4096"},
        BadCase{"dataoverflow",
                {{0, 0, 4000, 4000}, {0x10000000, 4000, 200, 200}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "more than the 4096"},
        BadCase{"ramload",
                {{0, 0, 64, 64}, {0x10000000, 0x10000000, 8, 8}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "not in flash"},
        BadCase{"truncated",
                {{0, 0, 64, 64}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "segment beyond the end of the file",
                1},
        BadCase{"overlap",
                {{0, 0, 64, 64}, {0x10000000, 32, 16, 16}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "segments overlap in flash at 0x00000020"},
        BadCase{"filesz_over_memsz",
                {{0, 0, 64, 32}},
                ELFCLASS32,
                ELFDATA2LSB,
                EM_ARM,
                "more bytes in the file (64) than in memory (32)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Image, MissingFileAndNonElfAreRefused) {
    EXPECT_THROW(loadImage(::testing::TempDir() + "no-such-file.elf"), ImageError);
    // A FIFO would block a plain read until a writer came; a directory is no image either.
    std::string fifo = ::testing::TempDir() + "image-fifo";
    ::unlink(fifo.c_str());
    // mkfifo fails if the path exists, hence the unlink before it, which clears what an earlier
    // run may have left.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, ::testing::TempDir()}) {
        try {
            loadImage(path);
            FAIL() << path;
        } catch (const ImageError &e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos);
        }
    }
    ::unlink(fifo.c_str());
    std::string text = ::testing::TempDir() + "text.elf";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before loadImage() opens it.
    std::ofstream(text) << "not an image\n";
    try {
        loadImage(text);
        FAIL();
    } catch (const ImageError &e) {
        EXPECT_NE(std::string(e.what()).find("not an ELF file"), std::string::npos);
    }
}

// Code in flash, data loaded behind it and run in SRAM, bss in SRAM only: flash holds the two
// loaded parts, erased bytes elsewhere, and word 7 the checksum the boot ROM wants.
TEST(Image, FlashedLikeAFlashingToolDoes) {
    std::string path =
        writeElf("good", {{0, 0, 200, 200}, {0x10000000, 200, 8, 8}, {0x10000008, 0, 0, 16}});
    Image image = loadImage(path);
    // 200 bytes of code and 8 of data; the bss segment has filesz 0 and adds nothing.
    ASSERT_EQ(image.flash.size(), 208u);
    EXPECT_EQ(image.flash[199], 199);
    // The data segment is stored from 200 on and its values count from 0 again, so byte 201 holds
    // 1.
    EXPECT_EQ(image.flash[201], 1);
    Lpc810 chip;
    program(chip, image);
    // Unsigned addition wraps, so the sum is 0 when word 7 is the negative of the sum of words 0
    // to 6.
    uint32_t sum = 0;
    for (unsigned i = 0; i < 8; ++i) {
        uint32_t w;
        std::memcpy(&w, chip.flash().data() + 4 * i, 4);
        sum += w;
    }
    EXPECT_EQ(sum, 0u);
    // Byte 27 is the last one before the checksum in bytes 28 to 31.
    EXPECT_EQ(chip.flash()[27], 27) << "word 6 untouched";
    EXPECT_EQ(chip.flash()[208], 0xFF);
}

} // namespace
} // namespace lpc810sim
