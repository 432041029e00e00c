/*
 * Steps Unicorn one instruction at a time and carries out exception entry and return on its
 * registers and stack. ipsr_ holds the active exception number, 0 in Thread mode, and decides
 * whether a PC of 0xFxxxxxxx counts as a return. Words stacked on entry join the instructions' own
 * stores in the writes log.
 */
#include "oracle.h"

namespace armv6m::test {

Oracle::Oracle() {
    onStore(recorder_);
}

void Oracle::resetSystemState() {
    setSpecial(UC_ARM_REG_CONTROL, 0);
    setSpecial(UC_ARM_REG_PSP, 0);
    setSpecial(UC_ARM_REG_PRIMASK, 0);
    setIpsr(0);
}

uint32_t Oracle::apsr() {
    return special(UC_ARM_REG_XPSR) & 0xF0000000;
}

void Oracle::setApsr(uint32_t nzcv) {
    setSpecial(UC_ARM_REG_APSR_NZCV, nzcv & 0xF0000000);
}

bool Oracle::primask() {
    return special(UC_ARM_REG_PRIMASK) & 1;
}

void Oracle::setIpsr(unsigned ipsr) {
    ipsr_ = ipsr;
    setSpecial(UC_ARM_REG_IPSR, ipsr);
}

void Oracle::store(uint32_t address, uint32_t value) {
    setWord(address, value);
    writes.push_back({address, 4, value});
}

Oracle::Step Oracle::step(const std::function<unsigned()> &chain) {
    uint32_t from = reg(PC);
    uint16_t insn = 0;
    read(from, &insn, 2);
    uc_err err = run(from, ~0ull, 1);
    uint32_t pc = reg(PC);
    if (err == UC_ERR_EXCEPTION && ipsr_ != 0 && (pc >> 28) == 0xF) {
        // Bit 0 is set again because tail-chaining puts this value back in LR.
        exceptionReturn(pc | 1, chain);
        return Step::Returned;
    }
    if (err == UC_ERR_INSN_INVALID && (insn & 0xFF0F) == 0xBF00 && pc == from + 2) {
        return Step::Done; // Unicorn reports YIELD and WFE as invalid after executing them
    }
    return err == UC_ERR_OK ? Step::Done : Step::Failed;
}

void Oracle::enterException(unsigned exception) {
    uint32_t sp = reg(SP);
    uint32_t xpsr = apsr() | 1u << 24 | ipsr_ | (sp & 4 ? 1u << 9 : 0);
    // Bit 9 of the stacked xPSR records the alignment padding: SP 0x200001FC gives frame
    // 0x200001D8, and the return computes 0x1D8 + 32 + 4 = 0x1FC.
    uint32_t frame = (sp - 32) & ~7u;
    const uint32_t words[8] = {reg(0), reg(1), reg(2), reg(3), reg(12), reg(LR), reg(PC), xpsr};
    for (unsigned i = 0; i < 8; ++i) {
        store(frame + 4 * i, words[i]);
    }
    setReg(SP, frame);
    // Must precede setIpsr, since it tests the interrupted context's number.
    setReg(LR, ipsr_ != 0 ? 0xFFFFFFF1 : 0xFFFFFFF9);
    setIpsr(exception);
    setReg(PC, word(4 * exception) & ~1u);
}

void Oracle::exceptionReturn(uint32_t excReturn, const std::function<unsigned()> &chain) {
    unsigned next = chain ? chain() : 0;
    // Tail-chaining leaves frame and SP untouched, so the last handler's return unstacks the
    // original context.
    if (next != 0) {
        setIpsr(next);
        setReg(LR, excReturn);
        setReg(PC, word(4 * next) & ~1u);
        return;
    }
    uint32_t frame = reg(SP);
    uint32_t words[8];
    for (unsigned i = 0; i < 8; ++i) {
        words[i] = word(frame + 4 * i);
    }
    static constexpr unsigned kStacked[6] = {0, 1, 2, 3, 12, LR};
    for (unsigned i = 0; i < 6; ++i) {
        setReg(kStacked[i], words[i]);
    }
    setReg(PC, words[6] & ~1u);
    setApsr(words[7]);
    setReg(SP, frame + 32 + (words[7] & 1u << 9 ? 4 : 0));
    // A stacked number of 0 resumes Thread mode.
    setIpsr(words[7] & 0x3F);
}

} // namespace armv6m::test
