#include "coverage.h"

#include "elf_file.h"

#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace lpc810sim {

namespace {

// B<cond> with a condition other than AL (UDF) and NV (SVC).
bool conditionalBranch(uint16_t first) {
    return (first & 0xF000) == 0xD000 && ((first >> 8) & 0xF) < 0xE;
}

bool wide(uint16_t first) {
    return (first >> 11) >= 0x1D;
}

// A function's line is where it is declared, as a compiler's own coverage gives it; its body's
// first row may be lines further on.
int declared(Dwarf_Die *function, void *declarations) {
    Dwarf_Addr start;
    int line;
    const char *file = dwarf_decl_file(function);
    if (dwarf_lowpc(function, &start) == 0 && file && dwarf_decl_line(function, &line) == 0)
        (*static_cast<Coverage::Declarations *>(declarations))[uint32_t(start)] = {file,
                                                                                   unsigned(line)};
    return DWARF_CB_OK;
}

} // namespace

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
        if (!dwarf_offdie(dwarf, offset + headerSize, &unit)) {
            offset = next;
            continue;
        }
        dwarf_getfuncs(&unit, declared, &declarations_, 0);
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
                rows_.push_back(Row{uint32_t(start), uint32_t(stop), file, unsigned(line)});
            }
        }
        offset = next;
    }
    dwarf_end(dwarf);
    close(fd);
    if (rows_.empty())
        throw CoverageError(path + ": no line table in its debug information (build it with -g)");
    std::sort(rows_.begin(), rows_.end(),
              [](const Row &a, const Row &b) { return a.start < b.start; });

    // $d marks data in the code (literal pools), $t Thumb code again.
    for (const elf::Symbol &s : elf::File(path).symbols()) {
        const std::string &n = s.name;
        if (n.size() >= 2 && n[0] == '$' && (n[1] == 'd' || n[1] == 't') &&
            (n.size() == 2 || n[2] == '.'))
            mapping_.emplace_back(s.value, n[1] == 'd');
    }
    std::sort(mapping_.begin(), mapping_.end());
}

void Coverage::step(const Step &step, const armv6m::Core &core) {
    if (step.kind != Step::Kind::Instruction)
        return;
    Count &c = counts_[step.pc];
    ++c.executed;
    if (conditionalBranch(step.encoding[0]) && core.reg(15) != step.pc + 2)
        ++c.taken;
}

uint64_t Coverage::executed(uint32_t address) const {
    auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second.executed;
}

const Coverage::Row *Coverage::rowAt(uint32_t address) const {
    auto it = std::upper_bound(rows_.begin(), rows_.end(), address,
                               [](uint32_t a, const Row &r) { return a < r.start; });
    if (it == rows_.begin() || address >= (it - 1)->end)
        return nullptr;
    return &*(it - 1);
}

bool Coverage::isData(uint32_t address) const {
    auto it = std::upper_bound(mapping_.begin(), mapping_.end(), std::pair{address, true});
    return it != mapping_.begin() && (it - 1)->second;
}

void Coverage::write(FILE *out) const {
    struct Branch {
        uint32_t address;
        uint64_t executed, taken;
    };
    struct Line {
        uint64_t count = 0;
        std::vector<Branch> branches;
    };
    struct Function {
        unsigned line;
        std::string name;
        uint64_t count;
    };
    struct Source {
        std::map<unsigned, Line> lines;
        std::vector<Function> functions;
    };
    std::map<std::string, Source> sources;

    const std::vector<uint8_t> &flash = image_.flash;
    auto halfword = [&](uint32_t a) { return uint16_t(flash[a] | flash[a + 1] << 8); };
    for (const Row &row : rows_) {
        Line &line = sources[row.file].lines[row.line];
        for (uint32_t a = row.start; a < row.end;) {
            if (isData(a)) {
                a += 2;
                continue;
            }
            auto it = counts_.find(a);
            uint64_t ran = it == counts_.end() ? 0 : it->second.executed;
            line.count = std::max(line.count, ran);
            // Code outside flash (copied to SRAM) has no bytes here to decode.
            if (a + 2 > flash.size())
                break;
            uint16_t first = halfword(a);
            if (conditionalBranch(first))
                line.branches.push_back(Branch{a, ran, it == counts_.end() ? 0 : it->second.taken});
            a += wide(first) ? 4 : 2;
        }
    }
    std::set<std::pair<uint32_t, std::string>> seen;
    for (const Symbol &s : image_.symbols) {
        if (!s.function || !seen.emplace(s.address, s.name).second)
            continue;
        auto declared = declarations_.find(s.address);
        if (declared != declarations_.end())
            sources[declared->second.first].functions.push_back(
                Function{declared->second.second, s.name, executed(s.address)});
        else if (const Row *row = rowAt(s.address))
            sources[row->file].functions.push_back(
                Function{row->line, s.name, executed(s.address)});
    }

    for (const auto &[file, source] : sources) {
        std::fprintf(out, "TN:\nSF:%s\n", file.c_str());
        unsigned hit = 0;
        for (const Function &f : source.functions)
            std::fprintf(out, "FN:%u,%s\n", f.line, f.name.c_str());
        for (const Function &f : source.functions) {
            std::fprintf(out, "FNDA:%llu,%s\n", (unsigned long long)f.count, f.name.c_str());
            hit += f.count > 0;
        }
        std::fprintf(out, "FNF:%zu\nFNH:%u\n", source.functions.size(), hit);
        unsigned branches = 0;
        hit = 0;
        for (const auto &[number, line] : source.lines) {
            unsigned block = 0;
            for (const Branch &b : line.branches) {
                uint64_t counts[2] = {b.taken, b.executed - b.taken};
                for (unsigned i = 0; i < 2; ++i) {
                    if (b.executed)
                        std::fprintf(out, "BRDA:%u,%u,%u,%llu\n", number, block, i,
                                     (unsigned long long)counts[i]);
                    else
                        std::fprintf(out, "BRDA:%u,%u,%u,-\n", number, block, i);
                    ++branches;
                    hit += counts[i] > 0 && b.executed;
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
