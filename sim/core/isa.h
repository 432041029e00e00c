#pragma once

#include "core.h"
#include "op.h"
#include "timing.h"

#include <cstring>

namespace armv6m {

// The instruction handlers, one per instruction class, and the helpers they share. A handler
// runs with r_[15] at its own address, adds its cycles and leaves r_[15] at the next
// instruction; when an access faults it leaves the registers untouched and the exception taken.
struct Isa {
    // ---- the 16-bit instruction set ----
    static void lslImm(Core &, const Op &);
    static void lsrImm(Core &, const Op &);
    static void asrImm(Core &, const Op &);
    static void addReg(Core &, const Op &);
    static void subReg(Core &, const Op &);
    static void addImm3(Core &, const Op &);
    static void subImm3(Core &, const Op &);
    static void movImm(Core &, const Op &);
    static void cmpImm(Core &, const Op &);
    static void addImm8(Core &, const Op &);
    static void subImm8(Core &, const Op &);
    static void andReg(Core &, const Op &);
    static void eorReg(Core &, const Op &);
    static void lslReg(Core &, const Op &);
    static void lsrReg(Core &, const Op &);
    static void asrReg(Core &, const Op &);
    static void adcReg(Core &, const Op &);
    static void sbcReg(Core &, const Op &);
    static void rorReg(Core &, const Op &);
    static void tstReg(Core &, const Op &);
    static void rsbImm(Core &, const Op &);
    static void cmpReg(Core &, const Op &);
    static void cmnReg(Core &, const Op &);
    static void orrReg(Core &, const Op &);
    static void mulReg(Core &, const Op &);
    static void bicReg(Core &, const Op &);
    static void mvnReg(Core &, const Op &);
    static void addHigh(Core &, const Op &);
    static void cmpHigh(Core &, const Op &);
    static void movHigh(Core &, const Op &);
    static void adr(Core &, const Op &);
    static void addSpImm(Core &, const Op &);
    static void addSp(Core &, const Op &);
    static void subSp(Core &, const Op &);
    static void sxth(Core &, const Op &);
    static void sxtb(Core &, const Op &);
    static void uxth(Core &, const Op &);
    static void uxtb(Core &, const Op &);
    static void rev(Core &, const Op &);
    static void rev16(Core &, const Op &);
    static void revsh(Core &, const Op &);

    static void ldrLiteral(Core &, const Op &);
    static void strReg(Core &, const Op &);
    static void strhReg(Core &, const Op &);
    static void strbReg(Core &, const Op &);
    static void ldrsbReg(Core &, const Op &);
    static void ldrReg(Core &, const Op &);
    static void ldrhReg(Core &, const Op &);
    static void ldrbReg(Core &, const Op &);
    static void ldrshReg(Core &, const Op &);
    static void strImm(Core &, const Op &);
    static void ldrImm(Core &, const Op &);
    static void strbImm(Core &, const Op &);
    static void ldrbImm(Core &, const Op &);
    static void strhImm(Core &, const Op &);
    static void ldrhImm(Core &, const Op &);
    static void push(Core &, const Op &);
    static void pop(Core &, const Op &);
    static void stm(Core &, const Op &);
    static void ldm(Core &, const Op &);

    static void bCond(Core &, const Op &);
    static void b(Core &, const Op &);
    static void bx(Core &, const Op &);
    static void blx(Core &, const Op &);
    static void svc(Core &, const Op &);
    static void bkpt(Core &, const Op &);
    static void cps(Core &, const Op &);
    static void nop(Core &, const Op &);
    static void wfe(Core &, const Op &);
    static void wfi(Core &, const Op &);
    static void sev(Core &, const Op &);
    static void undefined(Core &, const Op &);

    // ---- the 32-bit instructions ----
    static void bl(Core &, const Op &);
    static void msr(Core &, const Op &);
    static void mrs(Core &, const Op &);
    static void barrier(Core &, const Op &);

    // Fills a code cache entry from the code region.
    static void decodeInPlace(Core &c, Op &entry);
    // Runs one decoded instruction (outside the interpreter's threaded loop).
    static void execute(Core &c, const Op &op);

    // ---- shared helpers ----
    static void setNZ(Core &c, uint32_t r) {
        c.n_ = r >> 31;
        c.z_ = r == 0;
    }
    // AddWithCarry of the architecture, setting all four flags.
    static uint32_t addWithCarry(Core &c, uint32_t x, uint32_t y, bool carry) {
        uint64_t unsignedSum = uint64_t(x) + y + carry;
        uint32_t r = uint32_t(unsignedSum);
        setNZ(c, r);
        c.c_ = unsignedSum >> 32;
        c.v_ = ((x ^ r) & (y ^ r)) >> 31;
        return r;
    }
    // A branch to outside the code region ends the interpreter's run of cached code.
    static void leaveCheck(Core &c, uint32_t target) {
        if (target - c.codeBase_ >= c.codeSize_) {
            c.attention();
        }
    }
    static void next(Core &c, uint64_t cycles) {
        c.r_[15] += 2;
        c.cycles_ += cycles;
    }
    // PC reads as the instruction's address plus 4.
    static uint32_t readReg(const Core &c, unsigned n) { return n == 15 ? c.r_[15] + 4 : c.r_[n]; }
    static void setSp(Core &c, uint32_t value) {
        value &= ~3u; // SP[1:0] are always zero on ARMv6-M
        c.r_[13] = value;
        if (value < c.lowestSp_) {
            c.lowestSp_ = value;
        }
    }
    // A branch within the instruction stream: BranchWritePC.
    static void branchTo(Core &c, uint32_t target, uint64_t cycles);
    // BX, BLX and POP {pc}: BXWritePC, an exception return in Handler mode.
    static void bxWritePc(Core &c, uint32_t target, uint64_t cycles);

    static bool conditionHolds(const Core &c, unsigned cond);
    // BLX: sets PC and EPSR.T from the target.
    static void blxWritePc(Core &c, uint32_t target);
    // A taken B or B<cond>; watches backward ones for waiting loops.
    static void takeBranch(Core &c, uint32_t target);

    // Loads and stores: direct regions inline, the rest out of line. They return the access's
    // cycles, or 0 when it faulted and HardFault has been taken.
    template <unsigned Size>
    static unsigned load(Core &c, uint32_t address, uint32_t &value) {
        if (address & (Size - 1)) {
            return fault(c);
        }
        for (unsigned i = 0; i < c.regionCount_; ++i) {
            const Core::Region &r = c.regions_[i];
            uint32_t offset = address - r.base;
            if (offset < r.size) {
                if (offset > r.size - Size) {
                    return fault(c);
                }
                value = 0;
                std::memcpy(&value, r.data + offset, Size);
                return timing::kMemory;
            }
        }
        return loadSlow(c, address, Size, value);
    }
    template <unsigned Size>
    static unsigned store(Core &c, uint32_t address, uint32_t value) {
        c.watch_.clean = false;
        if (address & (Size - 1)) {
            return fault(c);
        }
        for (unsigned i = 0; i < c.regionCount_; ++i) {
            const Core::Region &r = c.regions_[i];
            uint32_t offset = address - r.base;
            if (offset < r.size) {
                if (offset > r.size - Size || !r.writable) {
                    return fault(c);
                }
                std::memcpy(r.data + offset, &value, Size);
                return timing::kMemory;
            }
        }
        return storeSlow(c, address, Size, value);
    }
    template <unsigned Size, bool Signed>
    static void loadTo(Core &c, unsigned rt, uint32_t address);
    template <unsigned Size>
    static void storeFrom(Core &c, unsigned rt, uint32_t address);
    static unsigned loadSlow(Core &c, uint32_t address, unsigned size, uint32_t &value);
    static unsigned storeSlow(Core &c, uint32_t address, unsigned size, uint32_t value);
    // Takes HardFault for the current instruction; returns 0 for the callers' convenience.
    static unsigned fault(Core &c);
};
} // namespace armv6m
