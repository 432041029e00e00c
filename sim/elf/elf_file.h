#pragma once

// An ELF file read with libelf: its header, its loadable segments with their load and run
// addresses, its sections and its symbols. Each part is read when asked for, so that a caller
// can check the header before anything else is read.
#include <elf.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct Elf;

namespace elf {

// A file that cannot be read; what() is one line that names the file and says why.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A PT_LOAD program header and its bytes.
struct Segment {
    uint32_t loadAddress;       // where its file bytes are stored (the physical address)
    uint32_t runAddress;        // where the program uses it (the virtual address)
    uint32_t fileSize;          // bytes stored in the file
    uint32_t memorySize;        // bytes in memory; those beyond fileSize are zero
    bool inFile;                // false: the file ends before the segment's bytes do
    std::vector<uint8_t> bytes; // the fileSize bytes, empty when not inFile
};

struct Section {
    std::string name;
    uint32_t type;  // SHT_*
    uint64_t flags; // SHF_*
    uint32_t address;
    uint32_t size;
};

struct Symbol {
    std::string name;
    uint32_t value; // as in the symbol table: a Thumb function's has bit 0 set
    uint32_t size;
    unsigned type;    // STT_*
    unsigned binding; // STB_*
    bool defined;     // in a section of the file or absolute, not undefined
};

class File {
  public:
    // Opens the file and reads its header.
    explicit File(const std::string &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // The header's EI_CLASS, EI_DATA and e_machine.
    unsigned elfClass() const { return class_; }
    unsigned dataEncoding() const { return data_; }
    unsigned machine() const { return machine_; }
    // Program headers of any type; 0 when there are none or their count cannot be read.
    size_t programHeaderCount() const;

    std::vector<Segment> loadableSegments() const; // in file order
    std::vector<Section> sections() const;         // in file order
    std::vector<Symbol> symbols() const; // the named entries of the symbol table, in order

  private:
    void release();

    std::string path_;
    int fd_ = -1;
    Elf *elf_ = nullptr;
    unsigned class_ = 0, data_ = 0, machine_ = 0;
};

} // namespace elf
