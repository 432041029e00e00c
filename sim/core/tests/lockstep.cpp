/*
 * Compares the core with the Unicorn oracle around one step and describes the first disagreement.
 * The caller brackets each step: before() snapshots both register states and the code bytes at the
 * oracle's PC, then both sides step, then after() captures them again, compares, and empties both
 * write logs. An empty string means agreement; otherwise the text gives the instruction and all
 * four register snapshots.
 */
#include "lockstep.h"

#include "decoder.h"

#include <capstone/capstone.h>

#include <cstdio>
#include <sstream>

namespace armv6m::test {

namespace {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

std::string registers(const CpuState &s) {
    std::ostringstream out;
    for (unsigned i = 0; i < 16; ++i) {
        out << " r" << i << '=' << hex(s.r[i]) << (i % 8 == 7 ? "\n" : "");
    }
    out << " nzcv=" << ((s.apsr >> 31) & 1) << ((s.apsr >> 30) & 1) << ((s.apsr >> 29) & 1)
        << ((s.apsr >> 28) & 1) << " ipsr=" << s.ipsr << " primask=" << s.primask << '\n';
    return out.str();
}

std::string describe(const std::vector<Write> &log, size_t i) {
    if (i >= log.size()) {
        return "none";
    }
    std::ostringstream out;
    out << log[i].size << " bytes " << hex(log[i].value) << " at " << hex(log[i].address);
    return out.str();
}

} // namespace

CpuState capture(const Core &core) {
    CpuState s{};
    for (unsigned i = 0; i < 16; ++i) {
        s.r[i] = core.reg(i);
    }
    // Keeps just N, Z, C and V. The exception number, also part of xPSR, is compared through ipsr,
    // and the T bit is not compared.
    s.apsr = core.xpsr() & 0xF0000000;
    s.ipsr = core.ipsr();
    s.primask = core.primask();
    return s;
}

CpuState capture(Oracle &oracle) {
    CpuState s{};
    for (unsigned i = 0; i < 16; ++i) {
        s.r[i] = oracle.reg(i);
    }
    s.apsr = oracle.apsr();
    s.ipsr = oracle.ipsr();
    s.primask = oracle.primask();
    return s;
}

std::string disassemble(uint32_t address, const uint8_t *bytes, size_t size) {
    csh handle;
    if (cs_open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) != CS_ERR_OK) {
        return "?";
    }
    cs_insn *insn = nullptr;
    std::string text = "(not disassembled)";
    if (cs_disasm(handle, bytes, size, address, 1, &insn) == 1) {
        text = std::string(insn->mnemonic) + " " + insn->op_str;
    }
    cs_free(insn, 1);
    cs_close(&handle);
    return text;
}

void Lockstep::before() {
    coreBefore_ = capture(core_);
    oracleBefore_ = capture(oracle_);
    // Four bytes hold the longest Thumb instruction. They are read before the step because it may
    // move the PC or overwrite the code.
    codeBefore_.assign(4, 0);
    oracle_.read(oracleBefore_.r[15], codeBefore_.data(), 4);
}

std::vector<Write> Lockstep::loggedWrites(const std::vector<Write> &all) const {
    std::vector<Write> kept;
    for (const Write &w : all) {
        for (const Range &r : logged_) {
            // Unsigned subtraction checks both ends at once: with base 0x40000000, address
            // 0x3FFFFFFC wraps to 0xFFFFFFFC and fails the size test. Only the write's first byte
            // is tested, not its extent.
            if (w.address - r.base < r.size) {
                kept.push_back(w);
            }
        }
    }
    return kept;
}

// Goes from cheap to costly and stops at the first mismatch, so a wrong register hides any memory
// or write difference of the same step.
std::string Lockstep::firstDifference(const CpuState &a, const CpuState &b) {
    std::ostringstream out;
    for (unsigned i = 0; i < 16; ++i) {
        if (a.r[i] != b.r[i]) {
            out << 'r' << i << ": core " << hex(a.r[i]) << ", unicorn " << hex(b.r[i]);
            return out.str();
        }
    }
    if (a.apsr != b.apsr) {
        out << "flags: core " << hex(a.apsr) << ", unicorn " << hex(b.apsr);
        return out.str();
    }
    if (a.primask != b.primask || a.ipsr != b.ipsr) {
        out << "primask/ipsr: core " << a.primask << '/' << a.ipsr << ", unicorn " << b.primask
            << '/' << b.ipsr;
        return out.str();
    }
    // Copies each range whole from the oracle on every call that gets this far, so large ranges
    // slow every matching step.
    for (const Range &r : contents_) {
        const TestBus::Memory &m = bus_.memory(r.base);
        std::vector<uint8_t> theirs(r.size);
        oracle_.read(r.base, theirs.data(), r.size);
        for (uint32_t i = 0; i < r.size; ++i) {
            if (m.bytes[i] != theirs[i]) {
                out << "memory at " << hex(r.base + i) << ": core " << unsigned(m.bytes[i])
                    << ", unicorn " << unsigned(theirs[i]);
                return out.str();
            }
        }
    }
    std::vector<Write> mine = loggedWrites(bus_.writes), theirs = loggedWrites(oracle_.writes);
    // Runs to the longer log, so an extra write on either side counts as a mismatch, with "none"
    // shown for the other. Order matters too: the same writes in another sequence differ.
    for (size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        if (i >= mine.size() || i >= theirs.size() || !(mine[i] == theirs[i])) {
            out << "write " << i << ": core " << describe(mine, i) << ", unicorn "
                << describe(theirs, i);
            return out.str();
        }
    }
    return "";
}

std::string Lockstep::after(const std::string &failure) {
    CpuState coreAfter = capture(core_), oracleAfter = capture(oracle_);
    // A failure reported by the caller replaces the comparison.
    std::string difference = failure.empty() ? firstDifference(coreAfter, oracleAfter) : failure;
    // Cleared after the comparison has read them and on every outcome, so the next step is judged
    // by its own writes alone.
    bus_.writes.clear();
    oracle_.writes.clear();
    if (difference.empty()) {
        return "";
    }
    // If the step took an exception instead, this is the instruction that was interrupted.
    uint32_t pc = coreBefore_.r[15];
    // Thumb halfwords are little-endian: bytes 00 BF give 0xBF00, a nop.
    uint16_t first = uint16_t(codeBefore_[0] | codeBefore_[1] << 8);
    uint16_t second = uint16_t(codeBefore_[2] | codeBefore_[3] << 8);
    unsigned size = isWide(first) ? 4 : 2;
    std::ostringstream out;
    out << "at " << hex(pc) << ": " << std::hex << first;
    if (size == 4) {
        out << ' ' << second;
    }
    out << std::dec << "  " << disassemble(pc, codeBefore_.data(), size) << "  ("
        << mnemonic(first, second) << ")\n"
        << "core before:\n"
        << registers(coreBefore_) << "core after:\n"
        << registers(coreAfter) << "unicorn before:\n"
        << registers(oracleBefore_) << "unicorn after:\n"
        << registers(oracleAfter) << "first difference: " << difference << '\n';
    return out.str();
}

} // namespace armv6m::test
