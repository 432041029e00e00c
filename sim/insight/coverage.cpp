/*
 * Builds a coverage report in lcov's form from the count of each instruction a simulated core ran.
 * The constructor turns the ELF file's DWARF into address ranges with a file and line, notes where
 * functions are declared, and keeps the mapping symbols that tell code from data. Once count() has
 * hooked the counters to a simulator and it has run, report() walks those ranges, decoding the
 * image's flash to step between instructions and pick out conditional branches. add() merges
 * reports and write() prints one; neither needs the Coverage object any more.
 */
#include "coverage.h"

#include "elf_file.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace lpc810sim {

namespace {

// B<cond> with a condition other than AL (UDF) and NV (SVC).
bool conditionalBranch(uint16_t first) {
    return (first & 0xF000) == 0xD000 && ((first >> 8) & 0xF) < 0xE;
}

// Top five bits of 11101 or above begin a 32-bit Thumb instruction: 0xF000 >> 11 is 0x1E, so wide,
// while the branch 0xE7FE gives 0x1C and is 16 bits long.
bool wide(uint16_t first) {
    return (first >> 11) >= 0x1D;
}

// The unit's directory, which relative source names (a library's, built elsewhere) start from.
const char *unitDirectory(Dwarf_Die *unit) {
    // A unit without the attribute gives null here, which sourcePath takes to mean that the name
    // stays as it is.
    Dwarf_Attribute attribute;
    return dwarf_formstring(dwarf_attr(unit, DW_AT_comp_dir, &attribute));
}

// Rows and declarations both get their names here, so that a file's lines and functions land under
// one key of the report. "../src/a.c" in "/work/build" becomes "/work/src/a.c"; an absolute name
// is left unnormalized.
std::string sourcePath(const char *file, const char *directory) {
    std::filesystem::path path(file);
    if (path.is_relative() && directory)
        path = (std::filesystem::path(directory) / path).lexically_normal();
    return path.string();
}

// A function's line is where it is declared, as a compiler's own coverage gives it; its body's
// first row may be lines further on.
int declared(Dwarf_Die *function, void *declarations) {
    Dwarf_Addr start;
    int line;
    Dwarf_Die unit;
    const char *file = dwarf_decl_file(function);
    // A function with no entry address of its own, such as one only declared or only inlined, has
    // no count to show and is passed over.
    if (dwarf_lowpc(function, &start) == 0 && file && dwarf_decl_line(function, &line) == 0 &&
        dwarf_diecu(function, &unit, nullptr, nullptr))
        (*static_cast<Coverage::Declarations *>(declarations))[uint32_t(start)] = {
            sourcePath(file, unitDirectory(&unit)), unsigned(line)};
    // Any other value would end the walk over the unit's functions early.
    return DWARF_CB_OK;
}

} // namespace

// `image` is kept by reference and read again by report(), so it must outlive this object.
Coverage::Coverage(const std::string &path, const Image &image) : image_(image) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CoverageError(path + ": " + std::strerror(errno));
    Dwarf *dwarf = dwarf_begin(fd, DWARF_C_READ);
    if (!dwarf) {
        close(fd);
        throw CoverageError(path + ": no debug information (build it with -g)");
    }
    Dwarf_Off offset = 0, next;
    size_t headerSize;
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        Dwarf_Lines *lines;
        size_t count;
        // The unit's own entry follows its header, hence the offset plus the header's size.
        if (!dwarf_offdie(dwarf, offset + headerSize, &unit)) {
            offset = next;
            continue;
        }
        dwarf_getfuncs(&unit, declared, &declarations_, 0);
        const char *directory = unitDirectory(&unit);
        if (dwarf_getsrclines(&unit, &lines, &count) == 0) {
            // Each row runs to the next one of its sequence; rows of line 0 (code of no line)
            // and empty ones are left out.
            for (size_t i = 0; i + 1 < count; ++i) {
                Dwarf_Line *row = dwarf_onesrcline(lines, i),
                           *after = dwarf_onesrcline(lines, i + 1);
                bool end = false;
                Dwarf_Addr start, stop;
                int line;
                const char *file = dwarf_linesrc(row, nullptr, nullptr);
                if (dwarf_lineendsequence(row, &end) != 0 || end || !file ||
                    dwarf_lineaddr(row, &start) != 0 || dwarf_lineaddr(after, &stop) != 0 ||
                    dwarf_lineno(row, &line) != 0 || line <= 0 || stop <= start)
                    continue;
                rows_.push_back(Row{uint32_t(start), uint32_t(stop), sourcePath(file, directory),
                                    unsigned(line)});
            }
        }
        offset = next;
    }
    // File names from libdw belong to this handle; rows_ and declarations_ hold copies, so they
    // stay valid after it.
    dwarf_end(dwarf);
    close(fd);
    if (rows_.empty())
        throw CoverageError(path + ": no line table in its debug information (build it with -g)");
    // Units need not come in address order, and rowAt's binary search relies on it.
    std::sort(rows_.begin(), rows_.end(),
              [](const Row &a, const Row &b) { return a.start < b.start; });

    // $d marks data in the code (literal pools), $t Thumb code again.
    for (const elf::Symbol &s : elf::File(path).symbols()) {
        const std::string &n = s.name;
        if (n.size() >= 2 && n[0] == '$' && (n[1] == 'd' || n[1] == 't') &&
            (n.size() == 2 || n[2] == '.'))
            mapping_.emplace_back(s.value, n[1] == 'd');
    }
    // At equal addresses false sorts before true, so a $d there wins over a $t.
    std::sort(mapping_.begin(), mapping_.end());
}

void Coverage::count(Simulator &sim) {
    sim.setFastForward(false);
    sim.core().setCounts(&counts_);
}

const Coverage::Row *Coverage::rowAt(uint32_t address) const {
    // The candidate is the last row starting at or before the address; the check against its end
    // rejects an address in a gap between rows.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), address,
                               [](uint32_t a, const Row &r) { return a < r.start; });
    if (it == rows_.begin() || address >= (it - 1)->end)
        return nullptr;
    return &*(it - 1);
}

bool Coverage::isData(uint32_t address) const {
    // Pairing the address with true makes a symbol exactly at it count: with $t at 0x100 and $d at
    // 0x120, 0x11E is code and 0x120 data. Before the first symbol, everything is code.
    auto it = std::upper_bound(mapping_.begin(), mapping_.end(), std::pair{address, true});
    return it != mapping_.begin() && (it - 1)->second;
}

CoverageReport
Coverage::report(const std::unordered_map<uint32_t, armv6m::Counts::Count> &counts) const {
    // An address missing from the map never ran, and reads as zero.
    auto count = [&](uint32_t address) {
        auto it = counts.find(address);
        return it == counts.end() ? armv6m::Counts::Count{} : it->second;
    };
    CoverageReport report;
    const std::vector<uint8_t> &flash = image_.flash;
    auto halfword = [&](uint32_t a) { return uint16_t(flash[a] | flash[a + 1] << 8); };
    for (const Row &row : rows_) {
        // The entry is made before any count is looked at, so a line that never ran is still
        // listed, with zero.
        CoverageReport::Line &line = report.sources_[row.file].lines[row.line];
        for (uint32_t a = row.start; a < row.end;) {
            if (isData(a)) {
                a += 2;
                continue;
            }
            armv6m::Counts::Count ran = count(a);
            line.count = std::max(line.count, ran.executed);
            // Code outside flash (copied to SRAM) has no bytes here to decode.
            if (a + 2 > flash.size())
                break;
            uint16_t first = halfword(a);
            // Executed 10 times and taken 7 gives 7 and 3. Branches are appended in the order of
            // the walk, and add() pairs them by that position.
            if (conditionalBranch(first))
                line.branches.push_back({ran.executed != 0, ran.taken, ran.executed - ran.taken});
            a += wide(first) ? 4 : 2;
        }
    }
    // A symbol repeated with the same address and name is reported once; two names for one address
    // are both kept.
    std::set<std::pair<uint32_t, std::string>> seen;
    for (const Symbol &s : image_.symbols) {
        if (!s.function || !seen.emplace(s.address, s.name).second)
            continue;
        // The declaration's line is preferred, then that of the row holding the entry; a function
        // with neither is left out.
        auto declared = declarations_.find(s.address);
        if (declared != declarations_.end())
            report.sources_[declared->second.first].functions.push_back(
                {s.name, {declared->second.second, count(s.address).executed}});
        else if (const Row *row = rowAt(s.address))
            report.sources_[row->file].functions.push_back(
                {s.name, {row->line, count(s.address).executed}});
    }
    return report;
}

void CoverageReport::add(const CoverageReport &other) {
    for (const auto &[file, theirs] : other.sources_) {
        Source &ours = sources_[file];
        for (const auto &[number, line] : theirs.lines) {
            Line &mine = ours.lines[number];
            mine.count += line.count;
            // Grows to the longer list and never shrinks; the new entries start as not run, with
            // zero counts.
            mine.branches.resize(std::max(mine.branches.size(), line.branches.size()));
            for (size_t i = 0; i < line.branches.size(); ++i) {
                mine.branches[i].ran = mine.branches[i].ran || line.branches[i].ran;
                mine.branches[i].taken += line.branches[i].taken;
                mine.branches[i].notTaken += line.branches[i].notTaken;
            }
        }
        for (const auto &[name, function] : theirs.functions) {
            // Functions match by name within a file, and the line already held here is kept.
            auto it = std::find_if(ours.functions.begin(), ours.functions.end(),
                                   [&](const auto &f) { return f.first == name; });
            if (it == ours.functions.end())
                ours.functions.emplace_back(name, function);
            else
                it->second.count += function.count;
        }
    }
}

void CoverageReport::write(FILE *out) const {
    for (const auto &[file, source] : sources_) {
        std::fprintf(out, "TN:\nSF:%s\n", file.c_str());
        // Reused for three tallies in turn, functions, branches and lines, and so reset before
        // each of the later two.
        unsigned hit = 0;
        for (const auto &[name, f] : source.functions)
            std::fprintf(out, "FN:%u,%s\n", f.line, name.c_str());
        for (const auto &[name, f] : source.functions) {
            std::fprintf(out, "FNDA:%llu,%s\n", (unsigned long long)f.count, name.c_str());
            hit += f.count > 0;
        }
        std::fprintf(out, "FNF:%zu\nFNH:%u\n", source.functions.size(), hit);
        unsigned branches = 0;
        hit = 0;
        for (const auto &[number, line] : source.lines) {
            // Numbers the branches within a line, from 0 again on the next one.
            unsigned block = 0;
            for (const Branch &b : line.branches) {
                uint64_t counts[2] = {b.taken, b.notTaken};
                for (unsigned i = 0; i < 2; ++i) {
                    if (b.ran)
                        std::fprintf(out, "BRDA:%u,%u,%u,%llu\n", number, block, i,
                                     (unsigned long long)counts[i]);
                    else
                        std::fprintf(out, "BRDA:%u,%u,%u,-\n", number, block, i);
                    ++branches;
                    hit += counts[i] > 0 && b.ran;
                }
                ++block;
            }
        }
        std::fprintf(out, "BRF:%u\nBRH:%u\n", branches, hit);
        hit = 0;
        for (const auto &[number, line] : source.lines) {
            std::fprintf(out, "DA:%u,%llu\n", number, (unsigned long long)line.count);
            hit += line.count > 0;
        }
        std::fprintf(out, "LF:%zu\nLH:%u\nend_of_record\n", source.lines.size(), hit);
    }
}

} // namespace lpc810sim
