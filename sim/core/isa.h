#pragma once

#include "core.h"
#include "op.h"
#include "timing.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace armv6m {

// PC, the cycle count and the instruction count while instructions run: the interpreter keeps
// them in registers and hands them to the Core (Isa::put) around anything out of line, which
// works on r_[15], cycles_ and instructions_, taking them back after (Isa::take).
struct Hot {
    uint32_t pc;
    uint64_t cycles;
    uint64_t executed; // instructions not yet added to instructions_
};

// The instruction handlers, one per instruction class, and the helpers they share. A handler
// runs with PC at its own address, adds its cycles and leaves PC at the next instruction; when
// an access faults it leaves the registers untouched and the exception taken. The handlers of
// rare instructions work on the Core's own PC and cycle count and take no Hot.
struct Isa {
    // ---- the 16-bit instruction set ----
    static void lslImm(Core &, Hot &, const Op &);
    static void lsrImm(Core &, Hot &, const Op &);
    static void asrImm(Core &, Hot &, const Op &);
    static void addReg(Core &, Hot &, const Op &);
    static void subReg(Core &, Hot &, const Op &);
    static void addImm3(Core &, Hot &, const Op &);
    static void subImm3(Core &, Hot &, const Op &);
    static void movImm(Core &, Hot &, const Op &);
    static void cmpImm(Core &, Hot &, const Op &);
    static void addImm8(Core &, Hot &, const Op &);
    static void subImm8(Core &, Hot &, const Op &);
    static void andReg(Core &, Hot &, const Op &);
    static void eorReg(Core &, Hot &, const Op &);
    static void lslReg(Core &, Hot &, const Op &);
    static void lsrReg(Core &, Hot &, const Op &);
    static void asrReg(Core &, Hot &, const Op &);
    static void adcReg(Core &, Hot &, const Op &);
    static void sbcReg(Core &, Hot &, const Op &);
    static void rorReg(Core &, Hot &, const Op &);
    static void tstReg(Core &, Hot &, const Op &);
    static void rsbImm(Core &, Hot &, const Op &);
    static void cmpReg(Core &, Hot &, const Op &);
    static void cmnReg(Core &, Hot &, const Op &);
    static void orrReg(Core &, Hot &, const Op &);
    static void mulReg(Core &, Hot &, const Op &);
    static void bicReg(Core &, Hot &, const Op &);
    static void mvnReg(Core &, Hot &, const Op &);
    static void addHigh(Core &, Hot &, const Op &);
    static void cmpHigh(Core &, Hot &, const Op &);
    static void movHigh(Core &, Hot &, const Op &);
    static void adr(Core &, Hot &, const Op &);
    static void addSpImm(Core &, Hot &, const Op &);
    static void addSp(Core &, Hot &, const Op &);
    static void subSp(Core &, Hot &, const Op &);
    static void sxth(Core &, Hot &, const Op &);
    static void sxtb(Core &, Hot &, const Op &);
    static void uxth(Core &, Hot &, const Op &);
    static void uxtb(Core &, Hot &, const Op &);
    static void rev(Core &, Hot &, const Op &);
    static void rev16(Core &, Hot &, const Op &);
    static void revsh(Core &, Hot &, const Op &);

    static void ldrLiteral(Core &, Hot &, const Op &);
    static void strReg(Core &, Hot &, const Op &);
    static void strhReg(Core &, Hot &, const Op &);
    static void strbReg(Core &, Hot &, const Op &);
    static void ldrsbReg(Core &, Hot &, const Op &);
    static void ldrReg(Core &, Hot &, const Op &);
    static void ldrhReg(Core &, Hot &, const Op &);
    static void ldrbReg(Core &, Hot &, const Op &);
    static void ldrshReg(Core &, Hot &, const Op &);
    static void strImm(Core &, Hot &, const Op &);
    static void ldrImm(Core &, Hot &, const Op &);
    static void strbImm(Core &, Hot &, const Op &);
    static void ldrbImm(Core &, Hot &, const Op &);
    static void strhImm(Core &, Hot &, const Op &);
    static void ldrhImm(Core &, Hot &, const Op &);
    static void push(Core &, Hot &, const Op &);
    static void pop(Core &, Hot &, const Op &);
    static void stm(Core &, Hot &, const Op &);
    static void ldm(Core &, Hot &, const Op &);

    static void bCond(Core &, Hot &, const Op &);
    static void b(Core &, Hot &, const Op &);
    static void bx(Core &, Hot &, const Op &);
    static void blx(Core &, Hot &, const Op &);
    static void svc(Core &, const Op &);
    static void bkpt(Core &, const Op &);
    static void cps(Core &, const Op &);
    static void nop(Core &, Hot &, const Op &);
    static void wfe(Core &, const Op &);
    static void wfi(Core &, const Op &);
    static void sev(Core &, const Op &);
    static void undefined(Core &, const Op &);

    // ---- the 32-bit instructions ----
    static void bl(Core &, Hot &, const Op &);
    static void msr(Core &, const Op &);
    static void mrs(Core &, const Op &);
    static void barrier(Core &, const Op &);

    // Fills a code cache entry from the code region.
    static void decodeInPlace(Core &c, Op &entry);
    // Decodes the instruction at halfword `index` of the code region into `op`.
    static void decodeEntry(const Core &c, size_t index, Op &op);
    // Sets the wait states of a decoded instruction's fetches, for its place at `address`.
    static void costFetches(const Core &c, Op &op, uint32_t address);
    // Runs one decoded instruction (outside the interpreter's threaded loop).
    static void execute(Core &c, const Op &op);
    // Runs a handler on the interpreter's Hot; one that takes no Hot gets the Core up to date.
    static void run(Core &c, Hot &h, const Op &op, void (*handler)(Core &, Hot &, const Op &)) {
        handler(c, h, op);
    }
    static void run(Core &c, Hot &h, const Op &op, void (*handler)(Core &, const Op &)) {
        put(c, h);
        handler(c, op);
        take(c, h);
    }
    static void put(Core &c, Hot &h) {
        c.r_[15] = h.pc;
        c.cycles_ = h.cycles;
        c.instructions_ += h.executed;
        h.executed = 0;
    }
    static void take(const Core &c, Hot &h) {
        h.pc = c.r_[15];
        h.cycles = c.cycles_;
    }

    // ---- shared helpers ----
    static void setNZ(Core &c, uint32_t r) {
        c.n_ = r;
        c.z_ = r;
    }
    // AddWithCarry of the architecture, setting all four flags.
    static uint32_t addWithCarry(Core &c, uint32_t x, uint32_t y, uint32_t carry) {
        uint64_t unsignedSum = uint64_t(x) + y + carry;
        uint32_t r = uint32_t(unsignedSum);
        setNZ(c, r);
        c.c_ = uint32_t(unsignedSum >> 32);
        c.v_ = (x ^ r) & (y ^ r);
        return r;
    }
    // A branch to outside the code region ends the interpreter's run of cached code.
    static void leaveCheck(Core &c, uint32_t target) {
        if (target - c.codeBase_ >= c.codeSize_) {
            c.attention();
        }
    }
    // Falls through to the next instruction: `cycles`, and the waits of the fetches that needs.
    static void next(Hot &h, const Op &op, uint64_t cycles) {
        h.pc += 2;
        h.cycles += cycles + op.fallThrough;
    }
    static void next(Core &c, const Op &op, uint64_t cycles) {
        c.r_[15] += 2;
        c.cycles_ += cycles + op.fallThrough;
    }
    // PC reads as the instruction's address plus 4.
    static uint32_t readReg(const Core &c, const Hot &h, unsigned n) {
        return n == 15 ? h.pc + 4 : c.r_[n];
    }
    static void setSp(Core &c, uint32_t value) {
        value &= ~3u; // SP[1:0] are always zero on ARMv6-M
        c.r_[13] = value;
        if (value < c.lowestSp_) {
            c.lowestSp_ = value;
        }
    }
    // A branch within the instruction stream: BranchWritePC.
    static void branchTo(Core &c, Hot &h, uint32_t target, uint64_t cycles);
    // BX, BLX and POP {pc}: BXWritePC, an exception return in Handler mode.
    static void bxWritePc(Core &c, Hot &h, uint32_t target, uint64_t cycles);

    static bool conditionHolds(const Core &c, unsigned cond);
    // BLX: sets PC (the Core's or the interpreter's) and EPSR.T from the target.
    static void blxWritePc(Core &c, uint32_t &pc, uint32_t target);
    // A taken B or B<cond>; watches backward ones for waiting loops.
    static void takeBranch(Core &c, Hot &h, const Op &op, uint32_t target);

    // Loads and stores: aligned accesses within flash and SRAM inline, everything else (other
    // addresses and regions, faults) out of line. They return the access's cycles, its region's
    // wait states included, or 0 when it faulted and HardFault has been taken or a watchpoint
    // abandoned the instruction.
    // The host address of `count` units of Align bytes from `address` if it is a multiple of
    // Align and they all lie in the window, or nullptr. The window's base and size are multiples
    // of 4, so the offset turned right by the alignment's bits is small only when aligned.
    template <unsigned Align>
    static uint8_t *inWindow(const Core::Window &w, uint32_t address, uint32_t count = 1) {
        constexpr int kShift = std::countr_zero(Align);
        uint32_t at = std::rotr(address - w.base, kShift), units = w.size >> kShift;
        return at < units && units - at >= count ? w.data + (address - w.base) : nullptr;
    }
    // The zero-extended value of Size bytes, read at their own width.
    template <unsigned Size>
    static uint32_t read(const uint8_t *p) {
        std::conditional_t<Size == 1, uint8_t, std::conditional_t<Size == 2, uint16_t, uint32_t>> v;
        std::memcpy(&v, p, Size);
        return v;
    }
    // The window a load of `count` units of Align bytes from `address` is served from, with
    // the host address in `p`, or nullptr.
    template <unsigned Align>
    static const Core::Window *loadWindow(const Core &c, uint32_t address, uint32_t count,
                                          uint8_t *&p) {
        if ((p = inWindow<Align>(c.flash_, address, count))) {
            return &c.flash_;
        }
        if ((p = inWindow<Align>(c.sram_, address, count))) {
            return &c.sram_;
        }
        return nullptr;
    }
    template <unsigned Size>
    static unsigned loadDirect(const Core &c, uint32_t address, uint32_t &value) {
        uint8_t *p;
        const Core::Window *w = loadWindow<Size>(c, address, 1, p);
        if (!w) {
            return 0;
        }
        value = read<Size>(p);
        return timing::kMemory + w->waits;
    }
    template <unsigned Size>
    static unsigned storeDirect(Core &c, uint32_t address, uint32_t value) {
        c.watch_.quiet = false;
        uint8_t *p = inWindow<Size>(c.sram_, address);
        if (!p) {
            return 0;
        }
        std::memcpy(p, &value, Size);
        return timing::kMemory + c.sram_.waits;
    }
    template <unsigned Size>
    static unsigned load(Core &c, uint32_t address, uint32_t &value) {
        unsigned cycles = loadDirect<Size>(c, address, value);
        return cycles != 0 ? cycles : loadSlow(c, address, Size, value);
    }
    template <unsigned Size>
    static unsigned store(Core &c, uint32_t address, uint32_t value) {
        unsigned cycles = storeDirect<Size>(c, address, value);
        return cycles != 0 ? cycles : storeSlow(c, address, Size, value);
    }
    // The same for the handlers, which hand over PC and the cycle count for the slow path.
    template <unsigned Size>
    static unsigned load(Core &c, Hot &h, uint32_t address, uint32_t &value) {
        if (unsigned cycles = loadDirect<Size>(c, address, value)) {
            return cycles;
        }
        put(c, h);
        unsigned cycles = loadSlow(c, address, Size, value);
        take(c, h);
        return cycles;
    }
    template <unsigned Size>
    static unsigned store(Core &c, Hot &h, uint32_t address, uint32_t value) {
        if (unsigned cycles = storeDirect<Size>(c, address, value)) {
            return cycles;
        }
        put(c, h);
        unsigned cycles = storeSlow(c, address, Size, value);
        take(c, h);
        return cycles;
    }
    static bool storeList(Core &c, Hot &h, uint32_t list, uint32_t start, unsigned words,
                          unsigned &waits);
    static bool loadList(Core &c, Hot &h, uint32_t list, uint32_t start, unsigned words,
                         uint32_t *values, unsigned &waits);
    template <unsigned Size, bool Signed>
    static void loadTo(Core &c, Hot &h, const Op &op, uint32_t address);
    template <unsigned Size>
    static void storeFrom(Core &c, Hot &h, const Op &op, uint32_t address);
    enum class Target { region, fault, bus };
    static Target target(const Core &c, uint32_t address, unsigned size, bool store,
                         const DirectRegion *&r);
    static unsigned loadSlow(Core &c, uint32_t address, unsigned size, uint32_t &value);
    static unsigned storeSlow(Core &c, uint32_t address, unsigned size, uint32_t value);
    // Takes HardFault for the current instruction; returns 0 for the callers' convenience.
    static unsigned fault(Core &c);
};
} // namespace armv6m
