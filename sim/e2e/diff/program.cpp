#include "program.h"

#include "thumb.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace diff {

namespace {

namespace thumb = support::thumb;
using thumb::Reg;

constexpr uint32_t kFlashSize = 0x1000;
constexpr uint32_t kTicks = 0x10000000;    // counted by the SysTick handler
constexpr uint32_t kData = 0x10000100;     // r7 throughout: 128 bytes of loads and stores
constexpr uint32_t kStackTop = 0x10000380; // the 128 bytes above are for SP-relative stores
constexpr uint32_t kHandler = 0xC0;        // the SysTick handler, right after the vectors
constexpr uint32_t kFunctionsEnd = 0x400;  // the functions follow it, up to here
constexpr uint32_t kMainEnd = 0xE80;       // main's blocks start before this
constexpr uint32_t kSystCsr = 0xE000E010;  // RVR, CVR and CALIB follow
constexpr uint32_t kFlashCfg = 0x40040010, kSysAhbClkDiv = 0x40048078;
constexpr uint32_t kGpioByte = 0xA0000000, kGpioWord = 0xA0001000, kDir0 = 0xA0002000,
                   kPin0 = 0xA0002100, kSet0 = 0xA0002200, kClr0 = 0xA0002280, kNot0 = 0xA0002300;
constexpr uint32_t kIcsr = 0xE000ED04, kShpr3 = 0xE000ED20, kNvicIser = 0xE000E100,
                   kNvicIcer = 0xE000E180, kNvicIspr = 0xE000E200, kNvicIpr = 0xE000E400;
// Pended by software only: SPI0 and I2C, which the programs leave unclocked, so that their own
// lines stay low.
constexpr unsigned kIrqs[] = {0, 8};
// With its interrupt on, a SysTick period shorter than this leaves Thread mode too little time.
constexpr uint32_t kMinTickPeriod = 150;

Reg reg(unsigned n) {
    return Reg(n);
}

// Flash as halfwords from address 0, with literal pools and forward branches patched in.
class Assembler {
  public:
    uint32_t here() const { return uint32_t(2 * code_.size()); }
    void put(uint16_t h) {
        if (here() >= kFlashSize)
            throw std::length_error("program larger than the flash");
        code_.push_back(h);
    }
    void put(const thumb::Instruction &i) {
        for (uint16_t h : i.halfwords)
            put(h);
    }
    void word(uint32_t value) {
        put(uint16_t(value));
        put(uint16_t(value >> 16));
    }
    void padTo(uint32_t address) {
        while (here() < address)
            put(0xBF00);
    }
    // ldr rd, [pc, #n] of a word in the next pool.
    void literal(unsigned rd, uint32_t value) {
        pool_.push_back({here(), value});
        put(uint16_t(0x4800 | rd << 8));
    }
    bool poolPending() const { return !pool_.empty(); }
    // The pool here, with a branch over it when code runs on past it.
    void flush(bool branchOver, std::vector<std::pair<uint32_t, uint32_t>> &data) {
        if (pool_.empty())
            return;
        uint32_t branch = here();
        if (branchOver)
            put(0xE000);
        uint32_t begin = here();
        if (here() % 4)
            put(0);
        for (const auto &[at, value] : pool_) {
            uint32_t offset = here() - ((at + 4) & ~3u);
            if (offset > 1020)
                throw std::logic_error("literal out of reach");
            code_[at / 2] |= uint16_t(offset / 4);
            word(value);
        }
        data.push_back({begin, here()});
        pool_.clear();
        if (branchOver)
            patchBranch(branch, here());
    }
    // A B or B<cond> placed at `at` goes to `target` (forward or back).
    void patchBranch(uint32_t at, uint32_t target) {
        int32_t offset = int32_t(target) - int32_t(at + 4);
        uint16_t &h = code_[at / 2];
        bool conditional = (h & 0xF000) == 0xD000;
        if (conditional ? offset < -256 || offset > 254 : offset < -2048 || offset > 2046)
            throw std::logic_error("branch out of reach");
        h |= uint16_t((offset >> 1) & (conditional ? 0xFF : 0x7FF));
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(2 * code_.size());
        std::memcpy(out.data(), code_.data(), out.size());
        return out;
    }

  private:
    std::vector<uint16_t> code_;
    std::vector<std::pair<uint32_t, uint32_t>> pool_; // ldr address, value
};

// What a stretch of code may do.
struct Scope {
    uint8_t regs;       // the low registers it may write
    bool high;          // r8-r12 too
    bool spStores;      // stores SP-relative (only where no return address lies above SP)
    unsigned functions; // it may call functions 0 .. functions-1
};

// SysTick as the program has left it, so that a wait is only placed where something ends it.
struct SysTickState {
    bool enabled = false, tickInt = false;
    uint32_t reload = 0;
    bool counting = false; // it wraps again: enabled, with a reload that is not 0
};

class Generator {
  public:
    explicit Generator(uint32_t seed) : rng_(seed) { program_.seed = seed; }

    Program run() {
        as_.padTo(kHandler);
        handler();
        functions();
        program_.codeStart = kHandler;
        main();
        std::vector<uint8_t> flash = as_.bytes();
        const uint32_t stack = kStackTop, fault = faultLoop_ | 1, tick = kHandler | 1,
                       reset = mainStart_ | 1;
        std::memcpy(&flash[0], &stack, 4);
        std::memcpy(&flash[4], &reset, 4);
        for (unsigned e = 2; e < 15; ++e) {
            if (e != 7) // the boot ROM's checksum
                std::memcpy(&flash[4 * e], &fault, 4);
        }
        std::memcpy(&flash[4 * 15], &tick, 4);
        for (unsigned e = 16; e < 48; ++e)
            std::memcpy(&flash[4 * e], &fault, 4);
        const uint32_t other = otherHandler_ | 1;
        for (unsigned e : {11u, 14u, 16 + kIrqs[0], 16 + kIrqs[1]})
            std::memcpy(&flash[4 * e], &other, 4);
        program_.image.flash = std::move(flash);
        program_.image.symbols = symbols_;
        program_.data.insert(program_.data.begin(), {0, kHandler});
        return std::move(program_);
    }

  private:
    std::mt19937 rng_;
    Assembler as_;
    Program program_;
    std::vector<lpc810sim::Symbol> symbols_;
    std::vector<uint32_t> functions_;
    uint32_t faultLoop_ = 0, mainStart_ = 0, otherHandler_ = 0;
    SysTickState tick_;
    bool primask_ = false;
    uint32_t handlerPin_ = 0; // the output the SysTick handler toggles, 0 for none

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    bool chance(unsigned in) { return below(in) == 0; }
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    unsigned pick(uint8_t mask) {
        for (;;) {
            unsigned r = below(8);
            if (mask >> r & 1)
                return r;
        }
    }
    // Small values often, for equal operands, zero results and carries at the edges.
    uint32_t value() {
        switch (below(4)) {
        case 0:
            return below(4);
        case 1:
            return 0xFFFFFFFF - below(3);
        case 2:
            return 0x7FFFFFFF + below(3);
        default:
            return uint32_t(rng_());
        }
    }
    void flush() { as_.flush(true, program_.data); }
    void symbol(const std::string &name, uint32_t begin) {
        symbols_.push_back({name, begin, as_.here() - begin, true, true, false});
    }

    // ---- straight-line pieces ----

    // One data-processing instruction that writes only registers of the scope.
    void alu(const Scope &s) {
        unsigned d = pick(s.regs), m = below(8);
        switch (below(s.high ? 8 : 7)) {
        case 0: // LSLS, LSRS, ASRS by an immediate
            as_.put(uint16_t(below(3) << 11 | below(32) << 6 | m << 3 | d));
            break;
        case 1: // ADDS, SUBS with a register or a 3-bit immediate
            as_.put(uint16_t(0x1800 | below(4) << 9 | below(8) << 6 | m << 3 | d));
            break;
        case 2: { // MOVS, CMP, ADDS, SUBS with an 8-bit immediate
            uint32_t imm = chance(2) ? below(4) : below(256);
            as_.put(uint16_t(0x2000 | below(4) << 11 | d << 8 | imm));
            break;
        }
        case 3:
        case 4: // the sixteen register-register operations, MULS and the compares among them
            as_.put(uint16_t(0x4000 | below(16) << 6 | m << 3 | d));
            break;
        case 5: // SXTH, SXTB, UXTH, UXTB
            as_.put(uint16_t(0xB200 | below(4) << 6 | m << 3 | d));
            break;
        case 6: { // REV, REV16, REVSH
            static constexpr unsigned kOps[] = {0, 1, 3};
            as_.put(uint16_t(0xBA00 | kOps[below(3)] << 6 | m << 3 | d));
            break;
        }
        default: { // MOV, ADD, CMP with r8-r12
            unsigned high = between(8, 12);
            switch (below(4)) {
            case 0:
                as_.put(thumb::mov(reg(high), reg(m)));
                break;
            case 1:
                as_.put(thumb::mov(reg(d), reg(high)));
                break;
            case 2:
                as_.put(thumb::add(reg(high), reg(chance(2) ? m : between(8, 12))));
                break;
            default: // cmp high, m
                as_.put(uint16_t(0x4500 | (high & 8) << 4 | m << 3 | (high & 7)));
                break;
            }
        }
        }
    }

    // A load or store inside SRAM, aligned: r7-relative, register offset, SP-relative, LDM/STM.
    void memory(const Scope &s) {
        unsigned t = pick(s.regs);
        switch (below(5)) {
        case 0:
        case 1: { // STR, LDR, STRB, LDRB, STRH, LDRH with an immediate offset from r7
            static constexpr uint16_t kOps[] = {0x6000, 0x6800, 0x7000, 0x7800, 0x8000, 0x8800};
            unsigned op = below(6);
            unsigned store = op % 2 == 0 ? below(8) : t;
            as_.put(uint16_t(kOps[op] | below(32) << 6 | 7 << 3 | store));
            break;
        }
        case 2: { // every size and sign with a register offset from r7
            unsigned op = below(8), m = pick(s.regs);
            static constexpr unsigned kSize[] = {4, 2, 1, 1, 4, 2, 1, 2};
            unsigned size = kSize[op];
            as_.put(thumb::movs(reg(m), size * below(128 / size)));
            bool load = op >= 3;
            as_.put(uint16_t(0x5000 | op << 9 | m << 6 | 7 << 3 | (load ? t : below(8))));
            break;
        }
        case 3: // STR, LDR SP-relative
            if (s.spStores && chance(2))
                as_.put(uint16_t(0x9000 | below(8) << 8 | below(32)));
            else
                as_.put(uint16_t(0x9800 | t << 8 | below(32)));
            break;
        default: { // LDM, STM from a base near r7
            unsigned base = pick(s.regs), offset = 4 * below(16);
            as_.put(thumb::mov(reg(base), thumb::r7));
            as_.put(thumb::adds(reg(base), offset));
            bool load = chance(2);
            uint16_t list = 0;
            for (unsigned n = 1 + below(8); n > 0; --n) {
                unsigned r = load ? pick(s.regs) : below(8);
                if (load || r != base)
                    list |= uint16_t(1u << r);
            }
            if (list == 0)
                list = uint16_t(1u << t);
            as_.put(uint16_t((load ? 0xC800 : 0xC000) | base << 8 | list));
        }
        }
    }

    // A flag-setting instruction, then a forward branch over a few more.
    void skip(const Scope &s) {
        alu(s);
        uint32_t branch = as_.here();
        as_.put(chance(6) ? uint16_t(0xE000) : uint16_t(0xD000 | below(14) << 8));
        for (unsigned n = 1 + below(5); n > 0; --n) {
            if (chance(3))
                memory(s);
            else
                alu(s);
        }
        as_.patchBranch(branch, as_.here());
    }

    void gpio(const Scope &s) {
        unsigned a = pick(s.regs), v = pick(s.regs & ~(1u << a));
        switch (below(6)) {
        case 0:
        case 1:
        case 2: { // SET0, CLR0, NOT0 with pins of the port, some not on a pad
            static constexpr uint32_t kRegs[] = {kSet0, kClr0, kNot0};
            as_.literal(a, kRegs[below(3)]);
            as_.put(thumb::movs(reg(v), below(64)));
            as_.put(thumb::str(reg(v), reg(a)));
            break;
        }
        case 3: { // a byte or word pin register
            bool word = chance(2);
            unsigned pin = below(6);
            as_.literal(a, word ? kGpioWord : kGpioByte);
            as_.put(thumb::movs(reg(v), below(3)));
            as_.put(word ? thumb::str(reg(v), reg(a), 4 * pin) : thumb::strb(reg(v), reg(a), pin));
            break;
        }
        case 4: // DIR0: pins become inputs and outputs
            as_.literal(a, kDir0);
            as_.literal(v, (0x13 & ~(chance(3) ? below(0x14) : 0)) | handlerPin_);
            as_.put(thumb::str(reg(v), reg(a)));
            break;
        default: // PIN0 read
            as_.literal(a, kPin0);
            as_.put(thumb::ldr(reg(v), reg(a)));
        }
    }

    void call(const Scope &s) {
        if (s.functions == 0)
            return alu(s);
        uint32_t target = functions_[below(s.functions)];
        if (chance(2)) {
            as_.put(thumb::bl(int32_t(target) - int32_t(as_.here())));
        } else {
            unsigned r = pick(s.regs);
            as_.literal(r, target | 1);
            as_.put(thumb::blx(reg(r)));
        }
    }

    // PUSH a list (LR too, now and then), a stretch that may use the stack, POP as many words
    // into registers it may write.
    void pushPop(const Scope &s) {
        unsigned writable = unsigned(__builtin_popcount(s.regs));
        unsigned count = 1 + below(std::min(writable - 1, 6u));
        bool lr = chance(4);
        uint16_t pushBits = 0, popBits = 0;
        while (unsigned(__builtin_popcount(pushBits)) < count)
            pushBits |= uint16_t(1u << below(8));
        while (unsigned(__builtin_popcount(popBits)) < count + (lr ? 1 : 0))
            popBits |= uint16_t(1u << pick(s.regs));
        as_.put(uint16_t(0xB400 | (lr ? 0x100 : 0) | pushBits));
        unsigned frame = chance(3) ? 1 + below(8) : 0;
        if (frame)
            as_.put(uint16_t(0xB080 | frame)); // sub sp, #4*frame
        for (unsigned n = 1 + below(4); n > 0; --n) {
            if (chance(2))
                memory(s);
            else
                alu(s);
        }
        if (frame)
            as_.put(uint16_t(0xB000 | frame)); // add sp, #4*frame
        as_.put(uint16_t(0xBC00 | popBits));
    }

    void mrs(const Scope &s) {
        static constexpr thumb::Special kRegs[] = {thumb::Special::apsr, thumb::Special::xpsr,
                                                   thumb::Special::primask, thumb::Special::ipsr};
        as_.put(thumb::mrs(reg(pick(s.regs)), kRegs[below(4)]));
    }

    // Any of the above, or a SysTick read or a FLASHCFG write.
    void piece(const Scope &s) {
        switch (below(12)) {
        case 10:
            return sysTickRead(s);
        case 11:
            return flashCfg(s);
        case 0:
        case 1:
        case 2:
            return alu(s);
        case 3:
        case 4:
            return memory(s);
        case 5:
            return skip(s);
        case 6:
            return gpio(s);
        case 7:
            return call(s);
        case 8:
            return pushPop(s);
        default:
            return mrs(s);
        }
    }

    // ---- the parts of the program ----

    // Counts its interrupts at kTicks; may toggle pins and note SYST_CVR as it enters.
    void handler() {
        uint32_t begin = as_.here();
        const Scope s{0x0F, false, false, 0};
        as_.literal(0, kTicks);
        as_.put(thumb::ldr(thumb::r1, thumb::r0));
        as_.put(thumb::adds(thumb::r1, 1));
        as_.put(thumb::str(thumb::r1, thumb::r0));
        if (chance(2)) {
            handlerPin_ = 1u << (chance(2) ? 0 : 4);
            as_.literal(2, kNot0);
            as_.put(thumb::movs(thumb::r3, handlerPin_));
            as_.put(thumb::str(thumb::r3, thumb::r2));
        }
        if (chance(2)) {
            as_.literal(2, kSystCsr + 8);
            as_.put(thumb::ldr(thumb::r3, thumb::r2));
            as_.put(thumb::str(thumb::r3, thumb::r0, 4));
        }
        for (unsigned n = below(4); n > 0; --n)
            alu(s);
        as_.put(thumb::bx(thumb::lr));
        as_.flush(false, program_.data);
        symbol("SysTick_Handler", begin);
        otherHandler();
        faultLoop_ = as_.here();
        as_.put(thumb::b(0));
        symbol("fault_loop", faultLoop_);
    }

    // SVCall's, PendSV's and the software-pended device interrupts': counts at kTicks + 8, notes
    // IPSR at kTicks + 12, may toggle PIO0_1.
    void otherHandler() {
        otherHandler_ = as_.here();
        const Scope s{0x0F, false, false, 0};
        as_.literal(0, kTicks);
        as_.put(thumb::ldr(thumb::r1, thumb::r0, 8));
        as_.put(thumb::adds(thumb::r1, 1));
        as_.put(thumb::str(thumb::r1, thumb::r0, 8));
        as_.put(thumb::mrs(thumb::r2, thumb::Special::ipsr));
        as_.put(thumb::str(thumb::r2, thumb::r0, 12));
        if (chance(2)) {
            as_.literal(2, kNot0);
            as_.put(thumb::movs(thumb::r3, 2));
            as_.put(thumb::str(thumb::r3, thumb::r2));
        }
        for (unsigned n = below(4); n > 0; --n)
            alu(s);
        as_.put(thumb::bx(thumb::lr));
        as_.flush(false, program_.data);
        symbol("other_handler", otherHandler_);
    }

    // Leaves (BX LR) and callers (PUSH {.., lr} ... POP {.., pc}, or POP into a register and
    // BX), each calling only those before it.
    void functions() {
        for (unsigned f = 0, count = between(2, 6); f < count && as_.here() < kFunctionsEnd - 0xA0;
             ++f) {
            uint32_t begin = as_.here();
            bool leaf = f == 0 || chance(3);
            const Scope s{0x3F, true, false, leaf ? 0 : f};
            unsigned kind = leaf ? 0 : 1 + below(2);
            if (kind == 1)
                as_.put(thumb::push({thumb::r4, thumb::lr}));
            else if (kind == 2)
                as_.put(thumb::push({thumb::lr}));
            for (unsigned n = 2 + below(6); n > 0; --n)
                piece(s);
            if (kind == 0) {
                as_.put(thumb::bx(thumb::lr));
            } else if (kind == 1) {
                as_.put(thumb::pop({thumb::r4, thumb::pc}));
            } else {
                as_.put(thumb::pop({thumb::r3}));
                as_.put(thumb::bx(thumb::r3));
            }
            as_.flush(false, program_.data);
            if (as_.here() > kFunctionsEnd)
                throw std::logic_error("functions too large");
            functions_.push_back(begin);
            symbol('f' + std::to_string(f), begin);
        }
    }

    void main() {
        as_.padTo(kFunctionsEnd);
        mainStart_ = as_.here();
        as_.literal(7, kData);
        as_.literal(0, kDir0);
        as_.literal(1, 0x13);
        as_.put(thumb::str(thumb::r1, thumb::r0));
        for (unsigned r = 8; r <= 12; ++r) {
            as_.literal(0, value());
            as_.put(thumb::mov(reg(r), thumb::r0));
        }
        for (unsigned r = 0; r < 7; ++r)
            as_.literal(r, value());
        flush();
        const Scope s{0x7F, true, true, unsigned(functions_.size())};
        while (as_.here() < kMainEnd) {
            program_.marks.push_back(as_.here());
            block(s);
            flush();
        }
        if (tick_.enabled && chance(2))
            sysTickRead(s);
        program_.end = as_.here();
        as_.put(thumb::b(0));
        as_.flush(false, program_.data);
        symbol("main", mainStart_);
    }

    void block(const Scope &s) {
        switch (below(17)) {
        case 0:
        case 1:
            for (unsigned n = 1 + below(8); n > 0; --n)
                alu(s);
            return;
        case 2:
        case 3:
            return piece(s);
        case 4:
            return skip(s);
        case 5:
            return call(s);
        case 6:
        case 7:
            return sysTickSetUp(s);
        case 8:
        case 9:
            return sysTickRead(s);
        case 10:
            return chance(2) ? flashCfg(s) : clockDivider(s);
        case 11:
            return sleep();
        case 12:
            return wait(s);
        case 13:
            return loop(s);
        case 14:
            return delay();
        case 15:
            return primask();
        default:
            return pend(s);
        }
    }

    // SVC, PendSV or a device interrupt pended by software, enabled or not, or new priorities
    // for them and SysTick, so that handlers preempt and tail-chain one another.
    void pend(const Scope &s) {
        unsigned base = pick(s.regs), v = pick(s.regs & ~(1u << base));
        uint32_t irq = 1u << kIrqs[below(2)];
        switch (below(6)) {
        case 5:
            if (!primask_) { // masked, SVC escalates to HardFault
                as_.put(thumb::svc(below(256)));
                return;
            }
            [[fallthrough]];
        case 0:
            as_.literal(base, kIcsr);
            as_.literal(v, 1u << 28); // PENDSVSET
            break;
        case 1:
            as_.literal(base, chance(4) ? kNvicIcer : kNvicIser);
            as_.literal(v, irq);
            break;
        case 2:
            as_.literal(base, kNvicIspr);
            as_.literal(v, irq);
            break;
        case 3: // SysTick's and PendSV's
            as_.literal(base, kShpr3);
            as_.literal(v, below(4) << 30 | below(4) << 22);
            break;
        default: // IRQ 0's and 8's, in bits 7:6 of their bytes
            as_.literal(base, kNvicIpr + (irq == 1 ? 0 : 8));
            as_.literal(v, below(4) << 6);
        }
        as_.put(thumb::str(reg(v), reg(base)));
    }

    // RVR, perhaps CVR, then CSR. The SysTick interrupt gets a period that leaves Thread mode
    // time to run.
    void sysTickSetUp(const Scope &s) {
        unsigned base = pick(s.regs), v = pick(s.regs & ~(1u << base));
        bool enable = !chance(5), tickInt = chance(2), clkSource = chance(2);
        as_.literal(base, kSystCsr);
        bool writeReload = chance(2) || (enable && tickInt && tick_.reload < kMinTickPeriod);
        if (writeReload) {
            uint32_t reload;
            if ((enable && tickInt) || (tick_.enabled && tick_.tickInt))
                reload = between(kMinTickPeriod, 2500);
            else if (chance(8))
                reload = 0;
            else
                reload = chance(2) ? between(1, 16) : between(17, 3000);
            as_.literal(v, reload);
            as_.put(thumb::str(reg(v), reg(base), 4));
            if (tick_.enabled && reload == 0)
                tick_.counting = false; // it stops at its next wrap
            tick_.reload = reload;
        }
        if (chance(3)) { // any write clears the counter
            as_.put(thumb::str(reg(v), reg(base), 8));
            if (tick_.enabled)
                tick_.counting = tick_.reload != 0;
        }
        as_.put(thumb::movs(reg(v), (enable ? 1 : 0) | (tickInt ? 2 : 0) | (clkSource ? 4 : 0)));
        as_.put(thumb::str(reg(v), reg(base)));
        if (!enable)
            tick_.counting = false;
        else if (!tick_.enabled)
            tick_.counting = tick_.reload != 0;
        tick_.enabled = enable;
        tick_.tickInt = tickInt;
    }

    // Reads of CVR (mostly), CSR, RVR and CALIB a few instructions apart, kept in SRAM.
    void sysTickRead(const Scope &s) {
        unsigned base = pick(s.regs);
        const Scope others{uint8_t(s.regs & ~(1u << base)), s.high, false, 0};
        as_.literal(base, kSystCsr);
        for (unsigned n = 1 + below(3); n > 0; --n) {
            unsigned t = pick(others.regs);
            static constexpr uint32_t kOffsets[] = {8, 8, 8, 0, 4, 12};
            as_.put(thumb::ldr(reg(t), reg(base), kOffsets[below(6)]));
            as_.put(thumb::str(reg(t), thumb::r7, 4 * below(32)));
            for (unsigned k = below(4); k > 0; --k)
                alu(others);
        }
    }

    // FLASHTIM as a read-modify-write that keeps the reserved bits; 3 now and then.
    void flashCfg(const Scope &s) {
        unsigned base = pick(s.regs), v = pick(s.regs & ~(1u << base)),
                 m = pick(s.regs & ~(1u << base | 1u << v));
        as_.literal(base, kFlashCfg);
        as_.put(thumb::ldr(reg(v), reg(base)));
        as_.put(thumb::movs(reg(m), 3));
        as_.put(uint16_t(0x4380 | m << 3 | v)); // bics v, m
        as_.put(thumb::movs(reg(m), chance(8) ? 3 : below(3)));
        as_.put(uint16_t(0x4300 | m << 3 | v)); // orrs v, m
        as_.put(thumb::str(reg(v), reg(base)));
    }

    // SYSAHBCLKDIV: the core, SysTick and GPIO at 12 MHz divided by 1 to 4.
    void clockDivider(const Scope &s) {
        unsigned base = pick(s.regs), v = pick(s.regs & ~(1u << base));
        as_.literal(base, kSysAhbClkDiv);
        as_.put(thumb::movs(reg(v), between(1, 4)));
        as_.put(thumb::str(reg(v), reg(base)));
    }

    // WFI or WFE where the SysTick interrupt ends it; SEV then WFE anywhere.
    void sleep() {
        bool ticks = tick_.counting && tick_.tickInt;
        if (!ticks || chance(4)) {
            as_.put(thumb::sev());
            as_.put(thumb::wfe());
            return;
        }
        switch (below(3)) {
        case 0: // pending wakes WFI, masked or not
            as_.put(thumb::wfi());
            break;
        case 1: // taken once unmasked
            if (!primask_)
                as_.put(thumb::cpsid());
            as_.put(thumb::wfi());
            as_.put(thumb::cpsie());
            primask_ = false;
            break;
        default: // an exception taken wakes WFE; an event left from before ends it at once
            if (primask_) {
                as_.put(thumb::wfi());
            } else {
                as_.put(thumb::wfe());
            }
        }
    }

    // Loops the fast-forward skips: until COUNTFLAG is set, until SYST_CVR is down to a
    // threshold, until the handler's count or the pin it toggles changes.
    void wait(const Scope &s) {
        unsigned base = pick(s.regs), t = pick(s.regs & ~(1u << base)),
                 u = pick(s.regs & ~(1u << base | 1u << t));
        bool interrupts = tick_.counting && tick_.tickInt && !primask_;
        switch (below(4)) {
        case 0:
            if (tick_.counting) {
                as_.literal(base, kSystCsr);
                uint32_t top = as_.here();
                as_.put(thumb::ldr(reg(t), reg(base)));
                as_.put(uint16_t(15 << 6 | t << 3 | t)); // lsls t, t, #15: COUNTFLAG to N
                as_.put(uint16_t(0xD500 | (branchBack(top) & 0xFF))); // bpl
                return;
            }
            break;
        case 1: // every period counts down through the last 32 or more values before the wrap
            if (tick_.enabled) {
                as_.literal(base, kSystCsr + 8);
                uint32_t top = as_.here();
                as_.put(thumb::ldr(reg(t), reg(base)));
                as_.put(thumb::cmp(reg(t), between(32, 255)));
                as_.put(uint16_t(0xD800 | (branchBack(top) & 0xFF))); // bhi
                return;
            }
            break;
        default:
            if (interrupts) {
                as_.literal(base, handlerPin_ != 0 && chance(2) ? kPin0 : kTicks);
                as_.put(thumb::ldr(reg(t), reg(base)));
                uint32_t top = as_.here();
                as_.put(thumb::ldr(reg(u), reg(base)));
                as_.put(uint16_t(0x4280 | u << 3 | t)); // cmp t, u
                as_.put(thumb::beq(int32_t(top) - int32_t(as_.here())));
                return;
            }
        }
        delay();
    }

    // The offset field of a 16-bit branch placed here to `top`.
    int32_t branchBack(uint32_t top) const { return (int32_t(top) - int32_t(as_.here() + 4)) >> 1; }

    // r6 counts a body of pieces down; calls and all leave r6 alone.
    void loop(const Scope &s) {
        const Scope body{uint8_t(s.regs & 0x3F), s.high, s.spStores, s.functions};
        as_.put(thumb::movs(thumb::r6, 1 + below(24)));
        uint32_t top = as_.here();
        for (unsigned n = 1 + below(5); n > 0; --n)
            piece(body);
        as_.put(uint16_t(0x3E01)); // subs r6, #1
        int32_t offset = int32_t(top) - int32_t(as_.here());
        if (offset - 4 >= -256) {
            as_.put(thumb::bne(offset));
        } else {
            as_.put(thumb::beq(4));
            as_.put(thumb::b(int32_t(top) - int32_t(as_.here())));
        }
    }

    // A count down of r6 alone: a busy loop with nothing to wait for.
    void delay() {
        as_.literal(6, between(1, chance(2) ? 40 : 3000));
        as_.put(uint16_t(0x3E01)); // subs r6, #1
        as_.put(thumb::bne(-2));
    }

    void primask() {
        as_.put(primask_ ? thumb::cpsie() : thumb::cpsid());
        primask_ = !primask_;
    }
};

} // namespace

Program generate(uint32_t seed) {
    return Generator(seed).run();
}

std::string Program::listing() const {
    csh handle;
    if (cs_open(CS_ARCH_ARM, cs_mode(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) != CS_ERR_OK)
        return "(Capstone cannot disassemble Thumb)\n";
    std::string out;
    char line[64];
    const std::vector<uint8_t> &flash = image.flash;
    for (uint32_t at = codeStart; at <= end && at + 2 <= flash.size();) {
        for (const lpc810sim::Symbol &s : image.symbols) {
            if (s.address == at)
                out += s.name + ":\n";
        }
        auto pool = std::find_if(data.begin(), data.end(), [at](const auto &range) {
            return at >= range.first && at < range.second;
        });
        if (pool != data.end()) {
            unsigned size = at % 4 || at + 4 > flash.size() ? 2 : 4;
            uint32_t word = 0;
            std::memcpy(&word, &flash[at], size);
            std::snprintf(line, sizeof line,
                          size == 4 ? "  %08x  .word 0x%08x\n" : "  %08x  .hword 0x%04x\n", at,
                          word);
            out += line;
            at += size;
            continue;
        }
        uint32_t padding = at;
        while (padding + 2 <= flash.size() && flash[padding] == 0x00 && flash[padding + 1] == 0xBF)
            padding += 2;
        if (padding - at > 4) { // the NOPs between the parts
            std::snprintf(line, sizeof line, "  %08x  (nop to 0x%08x)\n", at, padding);
            out += line;
            at = padding;
            continue;
        }
        cs_insn *insn = nullptr;
        if (cs_disasm(handle, &flash[at], flash.size() - at, at, 1, &insn) == 1) {
            std::snprintf(line, sizeof line, "  %08x  %-8s ", at, insn->mnemonic);
            out += line;
            out += insn->op_str;
            out += '\n';
            at += insn->size;
            cs_free(insn, 1);
            continue;
        }
        std::snprintf(line, sizeof line, "  %08x  .hword 0x%04x\n", at,
                      unsigned(flash[at] | flash[at + 1] << 8));
        out += line;
        at += 2;
    }
    cs_close(&handle);
    return out;
}

} // namespace diff
