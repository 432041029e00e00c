/*
 * Writes a text trace of the simulated core: a line per instruction with cycle, address, symbol,
 * encoding, disassembly and the registers it wrote, and lines for exception entry, return and
 * sleep. step() takes the state before the step in Step and the state after it in the core, and
 * compares the two. Decoded instructions are cached. Sleep is added up and printed by finish()
 * ahead of the next line, so finish() must also be called at the end of a run, as the destructor
 * does not do it.
 */
#include "insn_trace.h"

#include "interrupts.h"

#include <capstone/capstone.h>
#include <stdexcept>

namespace lpc810sim {

namespace {

// The index is both the register number and the bit in Decoded::writes. pc is left out, as the
// next line shows it.
constexpr const char *kRegNames[15] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr"};

} // namespace

// Without a start address the trace is on from the first step.
InsnTrace::InsnTrace(const Image &image, FILE *out, std::optional<uint32_t> start,
                     std::optional<uint32_t> stop)
    : symbols_(image), out_(out), start_(start), stop_(stop), on_(!start) {
    if (cs_open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &capstone_) != CS_ERR_OK)
        throw std::runtime_error("Capstone cannot disassemble Thumb");
    // cs_regs_access() needs the detail that this turns on.
    cs_option(capstone_, CS_OPT_DETAIL, CS_OPT_ON);
}

InsnTrace::~InsnTrace() {
    cs_close(&capstone_);
}

// Capstone's text and the core registers it says the instruction writes.
const InsnTrace::Decoded &InsnTrace::decode(const Step &step) {
    // The encoding is part of the key, so code rewritten at the same address is decoded again.
    uint64_t key = uint64_t(step.pc) << 32 | uint32_t(step.encoding[0]) << 16 | step.encoding[1];
    auto it = decoded_.find(key);
    if (it != decoded_.end())
        return it->second;
    // Capstone wants bytes in memory order, low byte of each halfword first: 0x4770 becomes 70 47.
    uint8_t bytes[4] = {uint8_t(step.encoding[0]), uint8_t(step.encoding[0] >> 8),
                        uint8_t(step.encoding[1]), uint8_t(step.encoding[1] >> 8)};
    cs_insn *insn = nullptr;
    // Kept and cached if Capstone fails; changed registers still show through the comparison in
    // step().
    Decoded d{"(undefined)", 0};
    if (cs_disasm(capstone_, bytes, step.size, step.pc, 1, &insn) == 1) {
        d.text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
        cs_regs read, written;
        uint8_t reads = 0, writes = 0;
        if (cs_regs_access(capstone_, insn, read, &reads, written, &writes) == CS_ERR_OK)
            for (uint8_t i = 0; i < writes; ++i) {
                unsigned r = written[i];
                // Relies on Capstone numbering r0 to r12 consecutively, so r3 sets bit 3. sp and
                // lr lie elsewhere and are mapped by hand.
                if (r >= ARM_REG_R0 && r <= ARM_REG_R12)
                    d.writes |= uint16_t(1u << (r - ARM_REG_R0));
                else if (r == ARM_REG_SP)
                    d.writes |= 1u << 13;
                else if (r == ARM_REG_LR)
                    d.writes |= 1u << 14;
            }
        cs_free(insn, 1);
    }
    return decoded_.emplace(key, d).first->second;
}

void InsnTrace::finish() {
    // Zero means no sleep is pending, so a repeated call prints nothing.
    if (asleep_ != 0)
        std::fprintf(out_, "%12llu asleep for %llu cycles\n", (unsigned long long)asleepFrom_,
                     (unsigned long long)asleep_);
    asleep_ = 0;
}

void InsnTrace::step(const Step &step, const armv6m::Core &core) {
    // Exception entries and sleep do not move the window, even at a matching address. The start
    // instruction is traced and the stop instruction is not; reaching start again turns the trace
    // back on.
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
        // Sleeping steps in a row become one line that carries the cycle of the first.
        if (asleep_ == 0)
            asleepFrom_ = step.cycle;
        asleep_ += step.cycles;
        return;
    }
    finish();
    if (step.kind == Step::Kind::Entry) {
        // The core has already entered the exception, so IPSR holds its number, while step.pc is
        // where it struck.
        unsigned e = core.ipsr();
        std::fprintf(out_,
                     "%12llu exception %u %s entry from %s: r0=0x%08X r1=0x%08X r2=0x%08X "
                     "r3=0x%08X r12=0x%08X lr=0x%08X pc=0x%08X xpsr=0x%08X\n",
                     cycle, e, exceptionName(e).c_str(), symbols_.where(step.pc).c_str(),
                     step.frame[0], step.frame[1], step.frame[2], step.frame[3], step.frame[4],
                     step.frame[5], step.frame[6], step.frame[7]);
        return;
    }
    char encoding[12];
    if (step.size == 4)
        std::snprintf(encoding, sizeof encoding, "%04X %04X", step.encoding[0], step.encoding[1]);
    else
        std::snprintf(encoding, sizeof encoding, "%04X", step.encoding[0]);
    // The registers the instruction writes, and any an exception return restored.
    const Decoded &decoded = decode(step);
    std::string written;
    char text[32];
    // A written register is shown even if its value stayed the same, such as r0 set to 0 when it
    // was 0.
    for (unsigned r = 0; r < 15; ++r)
        if (((decoded.writes >> r) & 1) || core.reg(r) != step.regs[r]) {
            std::snprintf(text, sizeof text, " %s=0x%08X", kRegNames[r], core.reg(r));
            written += text;
        }
    uint32_t flags = core.xpsr() >> 28;
    // Flags appear only on a change, capitals for those set: 6 prints nZCv.
    if (flags != step.xpsr >> 28) {
        std::snprintf(text, sizeof text, " nzcv=%c%c%c%c", flags & 8 ? 'N' : 'n',
                      flags & 4 ? 'Z' : 'z', flags & 2 ? 'C' : 'c', flags & 1 ? 'V' : 'v');
        written += text;
    }
    // The shorter format has no padding after the text, which avoids trailing spaces; printf
    // ignores the argument left over.
    std::fprintf(
        out_, written.empty() ? "%12llu %08X %-24s %-9s %s\n" : "%12llu %08X %-24s %-9s %-30s%s\n",
        cycle, step.pc, symbols_.where(step.pc).c_str(), encoding, decoded.text.c_str(),
        written.c_str());
    // The return is stamped with the cycle at which the instruction finished, not the one at which
    // it began.
    unsigned long long end = step.cycle + step.cycles;
    if (step.exceptionReturn == Step::Return::ToInterrupted)
        std::fprintf(out_, "%12llu exception %u %s return to %s\n", end, step.fromException,
                     exceptionName(step.fromException).c_str(),
                     symbols_.where(core.reg(15)).c_str());
    else if (step.exceptionReturn == Step::Return::TailChain)
        std::fprintf(out_, "%12llu exception %u %s tail-chain to exception %u %s\n", end,
                     step.fromException, exceptionName(step.fromException).c_str(), core.ipsr(),
                     exceptionName(core.ipsr()).c_str());
}

} // namespace lpc810sim
