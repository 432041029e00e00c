#pragma once

#include <cstdint>

namespace armv6m {

// The instruction handlers, one per instruction class: Isa::<name>. The list gives the
// handler kinds and the interpreter's dispatch table alike.
// clang-format off
#define ARMV6M_HANDLERS(X) \
    X(lslImm) \
    X(lsrImm) \
    X(asrImm) \
    X(addReg) \
    X(subReg) \
    X(addImm3) \
    X(subImm3) \
    X(movImm) \
    X(cmpImm) \
    X(addImm8) \
    X(subImm8) \
    X(andReg) \
    X(eorReg) \
    X(lslReg) \
    X(lsrReg) \
    X(asrReg) \
    X(adcReg) \
    X(sbcReg) \
    X(rorReg) \
    X(tstReg) \
    X(rsbImm) \
    X(cmpReg) \
    X(cmnReg) \
    X(orrReg) \
    X(mulReg) \
    X(bicReg) \
    X(mvnReg) \
    X(addHigh) \
    X(cmpHigh) \
    X(movHigh) \
    X(adr) \
    X(addSpImm) \
    X(addSp) \
    X(subSp) \
    X(sxth) \
    X(sxtb) \
    X(uxth) \
    X(uxtb) \
    X(rev) \
    X(rev16) \
    X(revsh) \
    X(ldrLiteral) \
    X(strReg) \
    X(strhReg) \
    X(strbReg) \
    X(ldrsbReg) \
    X(ldrReg) \
    X(ldrhReg) \
    X(ldrbReg) \
    X(ldrshReg) \
    X(strImm) \
    X(ldrImm) \
    X(strbImm) \
    X(ldrbImm) \
    X(strhImm) \
    X(ldrhImm) \
    X(push) \
    X(pop) \
    X(stm) \
    X(ldm) \
    X(bCond) \
    X(b) \
    X(bx) \
    X(blx) \
    X(svc) \
    X(bkpt) \
    X(cps) \
    X(nop) \
    X(wfe) \
    X(wfi) \
    X(sev) \
    X(undefined) \
    X(bl) \
    X(msr) \
    X(mrs) \
    X(barrier)

enum class Kind : uint8_t {
#define ARMV6M_KIND(name) name,
    ARMV6M_HANDLERS(ARMV6M_KIND)
#undef ARMV6M_KIND
    undecoded, // a code cache entry not decoded yet
    uncached,  // the entry behind the code region: PC has run off its end
    breakpoint, // a debugger's breakpoint stands in for the entry
    translated, // the head of a block of host code (Core::Block) stands in for the entry
};
// clang-format on

// One decoded instruction: its handler and the fields its encoding holds, prepared so that the
// handler does no decoding of its own, and the wait states its fetches add where it lies.
struct Op {
    uint32_t imm; // immediate, branch offset or register list, as the class needs it
    Kind kind;
    uint8_t d;               // destination (or transfer) register
    uint8_t n;               // first operand or base register; the condition of B<cond>
    uint8_t m;               // second operand; the number of registers of LDM, STM, PUSH, POP
    uint8_t fallThrough = 0; // timing::fallThroughWaits where the instruction lies
    uint8_t taken = 0;       // timing::takenWaits of B, B<cond> and BL, whose target is fixed
};

} // namespace armv6m
