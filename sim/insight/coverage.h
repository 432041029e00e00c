#pragma once

#include "image.h"
#include "stepper.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace lpc810sim {

// An image whose debug information cannot be read; what() is one line that says why.
class CoverageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Which lines, branches and functions of the image a run executed, written in lcov's tracefile
// format. Lines come from the DWARF line table, functions from the ELF symbols, branches from
// the conditional branches (B<cond>) found in the code the line table maps. Counts are per
// instruction executed.
class Coverage : public StepObserver {
  public:
    // Reads the line table of the ELF file at `path`, from which `image` was loaded.
    Coverage(const std::string &path, const Image &image);

    void step(const Step &step, const armv6m::Core &core) override;

    // One record per source file, in name order. A line's count is the most times any of its
    // instructions ran; a branch's two entries are the times it was taken and not taken, "-"
    // when it never ran; a function's count is the times its first instruction ran.
    void write(FILE *out) const;

    using Declarations = std::map<uint32_t, std::pair<std::string, unsigned>>; // entry: file, line

  private:
    struct Row {
        uint32_t start, end; // [start, end)
        std::string file;
        unsigned line;
    };
    struct Count {
        uint64_t executed = 0, taken = 0;
    };

    uint64_t executed(uint32_t address) const;
    const Row *rowAt(uint32_t address) const;
    bool isData(uint32_t address) const;

    const Image &image_;
    std::vector<Row> rows_;                          // by start address
    std::vector<std::pair<uint32_t, bool>> mapping_; // ARM mapping symbols: address, data
    Declarations declarations_;
    std::unordered_map<uint32_t, Count> counts_;
};

} // namespace lpc810sim
