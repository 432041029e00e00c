#pragma once

#include "image.h"
#include "simulator.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lpc810sim {

// An image whose debug information cannot be read; what() is one line that says why.
class CoverageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lines, branches and functions with their counts, by source file: lcov's tracefile. Runs add
// up as `lcov -a` adds their files.
class CoverageReport {
  public:
    void add(const CoverageReport &other);
    // One record per source file, in name order.
    void write(FILE *out) const;

  private:
    friend class Coverage;
    struct Branch {
        bool ran = false;
        uint64_t taken = 0, notTaken = 0;
    };
    struct Line {
        uint64_t count = 0;
        std::vector<Branch> branches;
    };
    struct Function {
        unsigned line;
        uint64_t count;
    };
    struct Source {
        std::map<unsigned, Line> lines;
        std::vector<std::pair<std::string, Function>> functions; // in the image's symbol order
    };
    std::map<std::string, Source> sources_;
};

// Which lines, branches and functions of the image a run executed. Lines come from the DWARF
// line table, functions from the ELF symbols, branches from the conditional branches (B<cond>)
// found in the code the line table maps. Counts are per instruction executed.
class Coverage {
  public:
    // Reads the line table of the ELF file at `path`, from which `image` was loaded.
    Coverage(const std::string &path, const Image &image);

    // Counts every instruction `sim` runs from now on, translated or not, with the fast-forward
    // off; `sim` is not to run after the Coverage has gone.
    void count(Simulator &sim);

    // What the counts give: a line's count is the most times any of its instructions ran; a
    // branch's two entries are the times it was taken and not taken, "-" when it never ran; a
    // function's count is the times its first instruction ran.
    CoverageReport report(const std::unordered_map<uint32_t, armv6m::Counts::Count> &counts) const;
    // Those of the instructions counted.
    CoverageReport report() const { return report(counts_.byAddress()); }

    using Declarations = std::map<uint32_t, std::pair<std::string, unsigned>>; // entry: file, line

  private:
    struct Row {
        uint32_t start, end; // [start, end)
        std::string file;
        unsigned line;
    };
    const Row *rowAt(uint32_t address) const;
    bool isData(uint32_t address) const;

    const Image &image_;
    std::vector<Row> rows_;                          // by start address
    std::vector<std::pair<uint32_t, bool>> mapping_; // ARM mapping symbols: address, data
    Declarations declarations_;
    armv6m::Counts counts_;
};

} // namespace lpc810sim
