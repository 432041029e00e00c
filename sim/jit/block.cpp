/*
 * Classifies decoded instructions for translation in blocks and works out which flags must be kept
 * after each and how many cycles may pass before the last one starts. The predicates go by an
 * instruction's kind and a few operands. analyse() builds on them and walks the block backwards,
 * once for the live flags and once to sum worst-case cycles. flagWrites() holds what may change
 * and flagKills() what surely does; liveness relies on the latter.
 */
#include "block.h"

#include "timing.h"

#include <cstddef>

namespace armv6m::jit {

namespace {

// These write all four flags; the compares are additions or subtractions that drop the result.
// addHigh and movHigh leave the flags alone and so fall to the default.
bool addsWithCarry(Kind k) {
    switch (k) {
    case Kind::addReg:
    case Kind::subReg:
    case Kind::addImm3:
    case Kind::subImm3:
    case Kind::cmpImm:
    case Kind::addImm8:
    case Kind::subImm8:
    case Kind::adcReg:
    case Kind::sbcReg:
    case Kind::rsbImm:
    case Kind::cmpReg:
    case Kind::cmnReg:
    case Kind::cmpHigh:
        return true;
    default:
        return false;
    }
}

bool setsNz(Kind k) {
    switch (k) {
    case Kind::lslImm:
    case Kind::lsrImm:
    case Kind::asrImm:
    case Kind::movImm:
    case Kind::andReg:
    case Kind::eorReg:
    case Kind::orrReg:
    case Kind::bicReg:
    case Kind::mvnReg:
    case Kind::tstReg:
    case Kind::mulReg:
    case Kind::lslReg:
    case Kind::lsrReg:
    case Kind::asrReg:
    case Kind::rorReg:
        return true;
    default:
        return addsWithCarry(k);
    }
}

} // namespace

bool isLoad(Kind k) {
    switch (k) {
    case Kind::ldrLiteral:
    case Kind::ldrsbReg:
    case Kind::ldrReg:
    case Kind::ldrhReg:
    case Kind::ldrbReg:
    case Kind::ldrshReg:
    case Kind::ldrImm:
    case Kind::ldrbImm:
    case Kind::ldrhImm:
        return true;
    default:
        return false;
    }
}

bool isStore(Kind k) {
    switch (k) {
    case Kind::strReg:
    case Kind::strhReg:
    case Kind::strbReg:
    case Kind::strImm:
    case Kind::strbImm:
    case Kind::strhImm:
        return true;
    default:
        return false;
    }
}

unsigned flagWrites(const Op &op) {
    if (addsWithCarry(op.kind)) {
        return kAll;
    }
    switch (op.kind) {
    case Kind::lslImm:
        // LSL by immediate 0 is a plain register move and leaves C as it was.
        return op.imm != 0 ? kN | kZ | kC : kN | kZ;
    case Kind::lsrImm:
    case Kind::asrImm:
    case Kind::lslReg:
    case Kind::lsrReg:
    case Kind::asrReg:
    case Kind::rorReg:
        return kN | kZ | kC;
    default:
        return setsNz(op.kind) ? kN | kZ : 0;
    }
}

// The flags overwritten whatever the operands hold, so that their earlier values are not needed.
// An lslReg kills N and Z but not C, so a C wanted after it is wanted before it too.
unsigned flagKills(const Op &op) {
    switch (op.kind) {
    case Kind::lslReg:
    case Kind::lsrReg:
    case Kind::asrReg:
    case Kind::rorReg: // a shift by 0 leaves C
        return kN | kZ;
    default:
        return flagWrites(op);
    }
}

unsigned flagReads(const Op &op) {
    switch (op.kind) {
    case Kind::adcReg:
    case Kind::sbcReg:
        return kC;
    case Kind::bCond:
        return kAll;
    default:
        return 0;
    }
}

// A conditional branch is absent, as the block goes on behind it when it is not taken. A pop ends
// the block if its register list has bit 15, the PC.
bool endsBlock(const Op &op) {
    switch (op.kind) {
    case Kind::b:
    case Kind::bl:
    case Kind::bx:
    case Kind::blx:
        return true;
    case Kind::pop:
        return (op.imm & 1u << 15) != 0;
    case Kind::addHigh:
    case Kind::movHigh:
        return op.d == 15;
    default:
        return false;
    }
}

// analyse() takes all flags as live in front of these, so that they are in place if the block is
// left there.
bool mayLeaveBefore(const Op &op) {
    switch (op.kind) {
    case Kind::push:
    case Kind::pop:
    case Kind::stm:
    case Kind::ldm:
    case Kind::bx:
    case Kind::blx:
        return true;
    default:
        return isLoad(op.kind) || isStore(op.kind);
    }
}

// Kinds not listed count as translatable, so a new kind without a translation has to be added
// here.
bool translatable(const Op &op) {
    switch (op.kind) {
    case Kind::cmpHigh: // PC as an operand is unpredictable; the interpreter has its own answer
        return op.n != 15 && op.m != 15;
    case Kind::bx:
        return op.m != 15; // to ARM state
    case Kind::svc:
    case Kind::bkpt:
    case Kind::cps:
    case Kind::wfe:
    case Kind::wfi:
    case Kind::sev:
    case Kind::undefined:
    case Kind::msr:
    case Kind::mrs:
    case Kind::barrier:
    case Kind::undecoded:
    case Kind::uncached:
    case Kind::breakpoint:
    case Kind::translated:
        return false;
    default:
        return true;
    }
}

// Needs at least one instruction, as size() - 1 would wrap on an empty block. The last one's live,
// fused and rest are not set here, though its live may be read for the one before it.
uint64_t analyse(std::vector<Insn> &insns, unsigned loadWaits, unsigned storeWaits) {
    // Flags: live after each instruction if read before written again, or seen where the block
    // may end (after a B<cond>, before an access, at the end).
    for (std::size_t i = insns.size() - 1; i-- > 0;) {
        const Op &next = insns[i + 1].op;
        insns[i].fused = next.kind == Kind::bCond;
        insns[i].live = mayLeaveBefore(next) || next.kind == Kind::bCond
                            ? kAll
                            : flagReads(next) | (insns[i + 1].live & ~flagKills(next));
    }

    // The block runs whole when its last instruction starts before the stop at the worst.
    std::vector<uint64_t> worsts;
    // The last instruction is left out, since what counts is when it starts, not how long it
    // takes.
    for (std::size_t i = 0; i + 1 < insns.size(); ++i) {
        const Op &op = insns[i].op;
        uint64_t worst = timing::kAlu;
        if (isLoad(op.kind)) {
            worst = timing::kMemory + loadWaits;
        } else if (isStore(op.kind)) {
            worst = timing::kMemory + storeWaits;
        } else if (op.kind == Kind::push || op.kind == Kind::stm) {
            worst = timing::multiple(op.m, storeWaits);
        } else if (op.kind == Kind::pop || op.kind == Kind::ldm) {
            worst = timing::multiple(op.m, loadWaits);
        }
        worsts.push_back(worst + op.fallThrough);
    }
    uint64_t reach = 0;
    // Worst cycles of 1, 2 and 3 ahead of the last instruction give rests of 5, 3 and 0 and a
    // result of 6; a block of one instruction gives 0.
    for (std::size_t i = worsts.size(); i-- > 0;) {
        insns[i].rest = reach;
        reach += worsts[i];
    }

    return reach;
}

} // namespace armv6m::jit
