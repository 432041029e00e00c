/*
 * Turns the steps a Stepper hands over into trace text. step() decides whether tracing is on,
 * gathers sleep into a pending total, and otherwise builds an instruction's line by hand in line_
 * from the cached result of decode() and the core's new state. The rarer lines for entries,
 * returns and sleep go through writeLine() to the same stream, so the text stays in step order.
 * Pending sleep is written only when another traced step arrives, so finish() has to be called
 * after the last one.
 */
#include "insn_trace.h"

#include "interrupts.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

namespace lpc810sim {

namespace {

// Indexed by core register number, which is also the bit number in Decoded::writes. There is no
// entry for pc, so an index must stay below 15.
constexpr const char *kRegNames[15] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr"};

} // namespace

// Without a start address the trace is on from the first step. The 0x8000 slots of recent_ hold
// one halfword address each, which covers 64 KB.
InsnTrace::InsnTrace(const Image &image, FILE *out, std::optional<uint32_t> start,
                     std::optional<uint32_t> stop)
    : symbols_(image), out_(out), start_(start), stop_(stop), on_(!start), recent_(0x8000) {
    std::setvbuf(out_, nullptr, _IOFBF, 1 << 16); // nothing written to it yet
    if (cs_open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &capstone_) != CS_ERR_OK)
        throw std::runtime_error("Capstone cannot disassemble Thumb");
    // cs_regs_access() needs the detail; without it decode() would learn of no written registers.
    cs_option(capstone_, CS_OPT_DETAIL, CS_OPT_ON);
}

InsnTrace::~InsnTrace() {
    cs_close(&capstone_);
}

// Capstone's text and the core registers it says the instruction writes; the parts of its
// line that stay the same each time it runs.
const InsnTrace::Decoded &InsnTrace::decode(const Step &step) {
    // The encoding is part of the key, so code that changes at an address is decoded afresh. A
    // 2-byte instruction has 0 as its second halfword: 2001 at 0x100 gives 0x0000010020010000.
    uint64_t key = uint64_t(step.pc) << 32 | uint32_t(step.encoding[0]) << 16 | step.encoding[1];
    std::pair<uint64_t, const Decoded *> *recent =
        step.pc / 2 < recent_.size() ? &recent_[step.pc / 2] : nullptr;
    // An unused slot holds key 0, which is also the key of encoding 0000 at address 0, so the
    // pointer has to be tested as well as the key.
    if (recent && recent->second && recent->first == key)
        return *recent->second;
    auto it = decoded_.find(key);
    if (it != decoded_.end()) {
        // Elements of an unordered_map keep their address when it rehashes, and nothing is erased
        // from decoded_, so recent_ may hold plain pointers into it.
        if (recent)
            *recent = {key, &it->second};
        return it->second;
    }
    // Thumb code is a run of little-endian halfwords: F000 F801 becomes the bytes 00 F0 01 F8.
    uint8_t bytes[4] = {uint8_t(step.encoding[0]), uint8_t(step.encoding[0] >> 8),
                        uint8_t(step.encoding[1]), uint8_t(step.encoding[1] >> 8)};
    cs_insn *insn = nullptr;
    // Stands as it is when Capstone rejects the encoding; step() then still shows the registers
    // whose values changed.
    Decoded d{"(undefined)", 0, "", ""};
    if (cs_disasm(capstone_, bytes, step.size, step.pc, 1, &insn) == 1) {
        d.text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
        cs_regs read, written;
        uint8_t reads = 0, writes = 0;
        if (cs_regs_access(capstone_, insn, read, &reads, written, &writes) == CS_ERR_OK)
            for (uint8_t i = 0; i < writes; ++i) {
                // Capstone numbers r0 to r12 in sequence but sp and lr elsewhere, so those two are
                // mapped singly to bits 13 and 14. Other registers, such as pc and the flags, are
                // passed over.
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
    // Nine columns hold the widest encoding, two halfwords and a space. A location longer than 24
    // characters pushes the rest to the right, and snprintf cuts the whole at 127.
    std::snprintf(text, sizeof text, "%08X %-24s %-9s ", step.pc, symbols_.where(step.pc).c_str(),
                  encoding);
    d.fixed = text;
    d.padded = d.text;
    if (d.padded.size() < 30)
        d.padded.resize(30, ' ');
    const Decoded &made = decoded_.emplace(key, d).first->second;
    if (recent)
        *recent = {key, &made};
    return made;
}

void InsnTrace::writeLine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
}

// A total of 0 means nothing is pending, so calling this before every line, and again from
// finish(), writes each stretch of sleep once.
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

// `value` right-aligned in 12 columns, as %12llu; two digits at a time.
char *putCycle(char *out, uint64_t value) {
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (unsigned i = 0; i < 100; ++i) {
            pairs[2 * i] = char('0' + i / 10);
            pairs[2 * i + 1] = char('0' + i % 10);
        }
        return pairs;
    }();
    // The largest 64-bit value has exactly 20 digits.
    char digits[20];
    char *end = digits + sizeof digits, *p = end;
    // Digits are filled in from the right. 12345 puts down 45, then 23, and leaves 1 for the
    // single digit below; seven spaces then go in front.
    for (; value >= 100; value /= 100) {
        p -= 2;
        std::memcpy(p, &kPairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, &kPairs[2 * value], 2);
    } else
        *--p = char('0' + value);
    // With more than 12 digits the pad is negative and the number simply runs past its column.
    for (ptrdiff_t pad = 12 - (end - p); pad > 0; --pad)
        *out++ = ' ';
    return std::copy(p, end, out);
}

// " name=0x0000ABCD".
char *putRegister(char *out, const char *name, uint32_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *out++ = ' ';
    while (*name)
        *out++ = *name++;
    *out++ = '=';
    *out++ = '0';
    *out++ = 'x';
    for (unsigned i = 0; i < 8; ++i)
        *out++ = kHex[(value >> (28 - 4 * i)) & 0xF];
    return out;
}

// Adds no terminating NUL and checks no bounds: the caller must have made room.
char *put(char *out, const std::string &text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

void InsnTrace::step(const Step &step, const armv6m::Core &core) {
    // Only instructions switch the trace. An entry's pc is the address it will return to, which
    // can equal the start address before the instruction there has run. If start and stop are the
    // same address, successive visits turn the trace on and off in turn.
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
        // Sleep steps in a row become one line: 500 cycles from cycle 1000 and then 2 more are
        // written as 502 cycles from 1000.
        if (asleep_ == 0)
            asleepFrom_ = step.cycle;
        asleep_ += step.cycles;
        return;
    }
    writeAsleep();
    if (step.kind == Step::Kind::Entry) {
        // The core has already entered the handler, so its IPSR names the new exception, while
        // step.pc is where the interrupted code will resume.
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
    // The longest line: the cycle, the fixed part, the disassembly, every register and the flags.
    line_.resize(13 + decoded.fixed.size() + decoded.padded.size() + 15 * 16 + 11 + 1);
    // From here on the line is written through a bare pointer, so the size set above must grow
    // with whatever is added. A register takes at most 15 characters, as in " r10=0x0000ABCD",
    // within the 16 allowed for it.
    char *p = putCycle(line_.data(), cycle);
    *p++ = ' ';
    p = put(p, decoded.fixed);
    char *text = p;
    p = put(p, decoded.padded);
    char *bare = p;
    // Neither source is enough alone: a register rewritten with its old value shows no change, and
    // Capstone does not list what an exception return restores.
    unsigned shown = decoded.writes;
    for (unsigned r = 0; r < 15; ++r)
        shown |= unsigned(core.reg(r) != step.regs[r]) << r;
    // Each round clears the lowest set bit, so registers come out in ascending order: 0x4008 gives
    // r3, then lr.
    for (; shown != 0; shown &= shown - 1) {
        unsigned r = unsigned(std::countr_zero(shown));
        p = putRegister(p, kRegNames[r], core.reg(r));
    }
    // N, Z, C and V are the top four bits of xPSR, so after the shift N is 8 and V is 1. They are
    // shown only when one of them changed.
    uint32_t flags = core.xpsr() >> 28;
    if (flags != step.xpsr >> 28) {
        p = std::copy_n(" nzcv=", 6, p);
        *p++ = flags & 8 ? 'N' : 'n';
        *p++ = flags & 4 ? 'Z' : 'z';
        *p++ = flags & 2 ? 'C' : 'c';
        *p++ = flags & 1 ? 'V' : 'v';
    }
    if (p == bare) // without registers the disassembly ends the line, unpadded
        p = text + decoded.text.size();
    *p++ = '\n';
    fwrite_unlocked(line_.data(), 1, size_t(p - line_.data()), out_);
    // The instruction's line carries its starting cycle; the line for leaving the handler carries
    // the cycle it finished at.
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
