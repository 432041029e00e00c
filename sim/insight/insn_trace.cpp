#include "insn_trace.h"

#include "interrupts.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstdarg>
#include <stdexcept>

namespace lpc810sim {

namespace {

constexpr const char *kRegNames[15] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr"};

} // namespace

InsnTrace::InsnTrace(const Image &image, FILE *out, std::optional<uint32_t> start,
                     std::optional<uint32_t> stop)
    : symbols_(image), out_(out), start_(start), stop_(stop), on_(!start) {
    std::setvbuf(out_, nullptr, _IOFBF, 1 << 16); // nothing written to it yet
    if (cs_open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &capstone_) != CS_ERR_OK)
        throw std::runtime_error("Capstone cannot disassemble Thumb");
    cs_option(capstone_, CS_OPT_DETAIL, CS_OPT_ON);
}

InsnTrace::~InsnTrace() {
    cs_close(&capstone_);
}

// Capstone's text and the core registers it says the instruction writes; the parts of its
// line that stay the same each time it runs.
const InsnTrace::Decoded &InsnTrace::decode(const Step &step) {
    uint64_t key = uint64_t(step.pc) << 32 | uint32_t(step.encoding[0]) << 16 | step.encoding[1];
    auto it = decoded_.find(key);
    if (it != decoded_.end())
        return it->second;
    uint8_t bytes[4] = {uint8_t(step.encoding[0]), uint8_t(step.encoding[0] >> 8),
                        uint8_t(step.encoding[1]), uint8_t(step.encoding[1] >> 8)};
    cs_insn *insn = nullptr;
    Decoded d{"(undefined)", 0, "", ""};
    if (cs_disasm(capstone_, bytes, step.size, step.pc, 1, &insn) == 1) {
        d.text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
        cs_regs read, written;
        uint8_t reads = 0, writes = 0;
        if (cs_regs_access(capstone_, insn, read, &reads, written, &writes) == CS_ERR_OK)
            for (uint8_t i = 0; i < writes; ++i) {
                unsigned r = written[i];
                if (r >= ARM_REG_R0 && r <= ARM_REG_R12)
                    d.writes |= uint16_t(1u << (r - ARM_REG_R0));
                else if (r == ARM_REG_SP)
                    d.writes |= 1u << 13;
                else if (r == ARM_REG_LR)
                    d.writes |= 1u << 14;
            }
        cs_free(insn, 1);
    }
    char encoding[12], text[128];
    if (step.size == 4)
        std::snprintf(encoding, sizeof encoding, "%04X %04X", step.encoding[0], step.encoding[1]);
    else
        std::snprintf(encoding, sizeof encoding, "%04X", step.encoding[0]);
    std::snprintf(text, sizeof text, "%08X %-24s %-9s ", step.pc, symbols_.where(step.pc).c_str(),
                  encoding);
    d.fixed = text;
    d.padded = d.text;
    if (d.padded.size() < 30)
        d.padded.resize(30, ' ');
    return decoded_.emplace(key, d).first->second;
}

void InsnTrace::writeLine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
}

void InsnTrace::writeAsleep() {
    if (asleep_ != 0)
        writeLine("%12llu asleep for %llu cycles\n", (unsigned long long)asleepFrom_,
                  (unsigned long long)asleep_);
    asleep_ = 0;
}

void InsnTrace::finish() {
    writeAsleep();
}

namespace {

// `value` right-aligned in 12 columns, as %12llu.
void appendCycle(std::string &out, uint64_t value) {
    char digits[24];
    char *end = digits + sizeof digits, *p = end;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (end - p < 12)
        out.append(size_t(12 - (end - p)), ' ');
    out.append(p, end);
}

// " name=0x0000ABCD".
void appendRegister(std::string &out, const char *name, uint32_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[16];
    for (unsigned i = 0; i < 8; ++i)
        text[i] = kHex[(value >> (28 - 4 * i)) & 0xF];
    out += ' ';
    out += name;
    out += "=0x";
    out.append(text, 8);
}

} // namespace

void InsnTrace::step(const Step &step, const armv6m::Core &core) {
    if (step.kind == Step::Kind::Instruction) {
        if (!on_ && start_ && step.pc == *start_)
            on_ = true;
        else if (on_ && stop_ && step.pc == *stop_)
            on_ = false;
    }
    if (!on_)
        return;
    unsigned long long cycle = step.cycle;
    if (step.kind == Step::Kind::Asleep) {
        if (asleep_ == 0)
            asleepFrom_ = step.cycle;
        asleep_ += step.cycles;
        return;
    }
    writeAsleep();
    if (step.kind == Step::Kind::Entry) {
        unsigned e = core.ipsr();
        writeLine("%12llu exception %u %s entry from %s: r0=0x%08X r1=0x%08X r2=0x%08X "
                  "r3=0x%08X r12=0x%08X lr=0x%08X pc=0x%08X xpsr=0x%08X\n",
                  cycle, e, exceptionName(e).c_str(), symbols_.where(step.pc).c_str(),
                  step.frame[0], step.frame[1], step.frame[2], step.frame[3], step.frame[4],
                  step.frame[5], step.frame[6], step.frame[7]);
        return;
    }
    // The registers the instruction writes, and any an exception return restored.
    const Decoded &decoded = decode(step);
    line_.clear();
    appendCycle(line_, cycle);
    line_ += ' ';
    line_ += decoded.fixed;
    line_ += decoded.padded;
    size_t bare = line_.size();
    for (unsigned r = 0; r < 15; ++r)
        if (((decoded.writes >> r) & 1) || core.reg(r) != step.regs[r])
            appendRegister(line_, kRegNames[r], core.reg(r));
    uint32_t flags = core.xpsr() >> 28;
    if (flags != step.xpsr >> 28) {
        const char nzcv[] = {' ',
                             'n',
                             'z',
                             'c',
                             'v',
                             '=',
                             flags & 8 ? 'N' : 'n',
                             flags & 4 ? 'Z' : 'z',
                             flags & 2 ? 'C' : 'c',
                             flags & 1 ? 'V' : 'v'};
        line_.append(nzcv, sizeof nzcv);
    }
    // Without registers the disassembly ends the line, unpadded.
    if (line_.size() == bare)
        line_.resize(bare - decoded.padded.size() + decoded.text.size());
    line_ += '\n';
    fwrite_unlocked(line_.data(), 1, line_.size(), out_);
    unsigned long long end = step.cycle + step.cycles;
    if (step.exceptionReturn == Step::Return::ToInterrupted)
        writeLine("%12llu exception %u %s return to %s\n", end, step.fromException,
                  exceptionName(step.fromException).c_str(), symbols_.where(core.reg(15)).c_str());
    else if (step.exceptionReturn == Step::Return::TailChain)
        writeLine("%12llu exception %u %s tail-chain to exception %u %s\n", end, step.fromException,
                  exceptionName(step.fromException).c_str(), core.ipsr(),
                  exceptionName(core.ipsr()).c_str());
}

} // namespace lpc810sim
