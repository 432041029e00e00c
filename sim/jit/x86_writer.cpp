#include "x86_writer.h"

#include "timing.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace armv6m::jit {

using namespace asmjit;
using x86::CondCode;

namespace {

// How the host's flags hold the ARM flags the last instruction set: as from an x86 ADD (N Z C V
// in SF ZF CF OF), from a SUB (C as the inverse of CF) or only N and Z (SF ZF).
enum class HostFlags { None, Add, Sub, Logic };

// Writes one block.
class BlockWriter {
  public:
    BlockWriter(x86::Assembler &a, const Target &t)
        : l_(t.layout), a_(a), exit_(t.exit), base_(t.codeBase), size_(t.codeSize),
          blocks_(t.blocks), regions_(t.regions), inlined_(t.inlined), fastForward_(t.fastForward),
          stopOnSelfBranch_(t.stopOnSelfBranch), backwardBranch_(t.backwardBranch), step_(t.step),
          counts_(t.counts) {}

    void write(const std::vector<Insn> &insns, uint64_t reach);

  private:
    const Translator::Layout &l_;
    x86::Assembler &a_;
    const void *exit_;
    uint32_t base_, size_;
    std::span<const void *const> blocks_;
    std::span<const DirectRegion> regions_, inlined_;
    bool fastForward_, stopOnSelfBranch_;
    void (*backwardBranch_)(Core &, uint32_t, uint32_t);
    void (*step_)(Core &, uint32_t);
    Counts *counts_;
    Counts::Block *counted_ = nullptr; // this block's counters

    // The instruction being written, and what has not been added to the host counts yet.
    uint32_t pc_ = 0;
    uint64_t pending_ = 0;
    unsigned executed_ = 0;
    HostFlags hostFlags_ = HostFlags::None;
    bool fused_ = false; // the instruction being written is followed by a B<cond>
    const Insn *insn_ = nullptr;
    Label slow_, resume_; // the current instruction's slow path, and the way back from it
    // The block's first instruction and its start. A block with a loop back to its start in
    // it is written twice when the loop watch is on: the first copy, where translated code
    // enters, watches the loop; the second, where the first goes on while the watch has
    // nothing to do, runs the loop without. The core's stop brings it back to the first at
    // least every kWatchPeriod cycles.
    uint32_t head_ = 0;
    Label start_, again_;
    bool watching_ = true;                             // writing the first copy
    std::vector<std::pair<uint64_t, unsigned>> after_; // pending_ and executed_ after each
    std::vector<std::function<void()>> cold_;          // written after the block's straight line

    x86::Mem field(ptrdiff_t offset, unsigned size = 4) const {
        return x86::ptr(kCore, int32_t(offset), size);
    }
    x86::Mem reg(unsigned n) const { return field(l_.r + 4 * ptrdiff_t(n)); }

    void get(const x86::Gp &dst, unsigned n) {
        if (n < 8) {
            if (dst != kLow[n]) {
                a_.mov(dst, kLow[n]);
            }
        } else if (n == 15) {
            a_.mov(dst, pc_ + 4);
        } else {
            a_.mov(dst, reg(n));
        }
    }
    void set(unsigned n, const x86::Gp &src) {
        if (n < 8) {
            a_.mov(kLow[n], src);
        } else {
            a_.mov(reg(n), src);
        }
    }
    // SP from eax, word-aligned, and the lowest SP seen.
    void setSp() {
        Label higher = a_.newLabel();
        a_.and_(x86::eax, ~3u);
        a_.mov(reg(13), x86::eax);
        a_.cmp(x86::eax, field(l_.lowestSp));
        a_.jae(higher);
        a_.mov(field(l_.lowestSp), x86::eax);
        a_.bind(higher);
    }

    // The flags of `result` and the host's flags as `how` leaves them; only those live.
    void storeFlags(HostFlags how, unsigned live, const x86::Gp &result = x86::eax) {
        if (live & kN) {
            a_.mov(field(l_.n), result);
        }
        if (live & kZ) {
            a_.mov(field(l_.z), result);
        }
        if (how == HostFlags::Add || how == HostFlags::Sub) {
            // C is 0 or 1 in its word: it is written, and read, in its low byte, so that a read
            // soon after comes from the store.
            if (live & kC) {
                a_.set(how == HostFlags::Add ? CondCode::kB : CondCode::kAE, field(l_.c, 1));
            }
            if (live & kV) { // without touching the host's flags, which a B<cond> may use
                a_.mov(x86::ecx, 0x80000000u);
                a_.mov(x86::edx, 0);
                a_.cmovno(x86::ecx, x86::edx);
                a_.mov(field(l_.v), x86::ecx);
            }
        }
        hostFlags_ = how;
    }
    // N and Z of `result`; the host's flags are made to hold them for a B<cond> after, unless
    // `tested` says they do already.
    void logicFlags(unsigned live, const x86::Gp &result = x86::eax, bool tested = false) {
        if (fused_ && !tested) {
            a_.test(result, result);
        }
        storeFlags(HostFlags::Logic, live, result);
    }
    // d = n `op` the second operand, worked in d's host register unless that holds the second
    // operand m (-1: none); no d (kNone) works in eax. Returns the register holding the result.
    static constexpr unsigned kNone = 16;
    template <typename Emit>
    x86::Gp inPlace(unsigned d, unsigned n, int m, Emit emit) {
        bool own = d < 8 && (m != int(d) || n == d);
        x86::Gp t = own ? kLow[d] : x86::eax;
        if (!own || n != d) {
            get(t, n);
        }
        emit(t);
        if (d < 8 && !own) {
            a_.mov(kLow[d], t);
        }
        return t;
    }
    // C from the host's carry flag (set: C set).
    void carryFromCf(unsigned live) {
        if (live & kC) {
            a_.set(CondCode::kB, field(l_.c, 1));
        }
    }

    // Where the current instruction goes when the inline paths cannot serve it: the state at
    // it written back, the interpreter's handler runs it (the access out of line, a fault, an
    // exception return), and translated code goes on after it while the rest of the block still
    // fits before the stop, else on from wherever PC then is.
    Label slowPath() {
        if (slow_.isValid()) {
            return slow_;
        }
        slow_ = a_.newLabel();
        if (!endsBlock(insn_->op)) {
            resume_ = a_.newLabel();
        }
        cold_.push_back([this, label = slow_, resume = resume_, pc = pc_, pending = pending_,
                         executed = executed_, rest = insn_->rest, index = after_.size()] {
            a_.bind(label);
            pc_ = pc;
            addCounts(pending, executed);
            a_.mov(reg(15), pc);
            call(reinterpret_cast<uint64_t>(step_), pc);
            a_.mov(x86::eax, reg(15));
            if (resume.isValid()) {
                Label elsewhere = a_.newLabel();
                a_.cmp(x86::eax, pc + 2);
                a_.jne(elsewhere);
                a_.lea(x86::rcx, x86::ptr(kCycles, int32_t(rest)));
                a_.cmp(x86::rcx, field(l_.stop, 8));
                a_.jae(elsewhere);
                // The straight line adds its counts of this instruction and those before it
                // later; the handler has added them already.
                addCounts(-after_[index].first, -after_[index].second);
                a_.jmp(resume);
                a_.bind(elsewhere);
            }
            chainDynamic();
        });
        return slow_;
    }
    // Calls f(core, from, to) with the core up to date (PC excepted), and takes the registers
    // and the cycle count back after.
    void call(uint64_t f, uint32_t from, uint32_t to = 0) {
        for (unsigned n = 0; n < 8; ++n) {
            a_.mov(reg(n), kLow[n]);
        }
        a_.mov(field(l_.cycles, 8), kCycles);
        a_.add(field(l_.instructions, 8), kExecuted);
        a_.xor_(x86::ebp, x86::ebp);
        a_.mov(x86::rdi, kCore);
        a_.mov(x86::esi, from);
        a_.mov(x86::edx, to);
        a_.mov(x86::rax, f);
        a_.call(x86::rax);
        for (unsigned n = 0; n < 8; ++n) {
            a_.mov(kLow[n], reg(n));
        }
        a_.mov(kCycles, field(l_.cycles, 8));
        a_.mov(kTable, x86::ptr(x86::rsp, 0, 8));
    }
    void addCounts(uint64_t cycles, uint64_t executed) {
        if (cycles != 0) {
            a_.add(kCycles, int32_t(cycles));
        }
        if (executed != 0) {
            a_.add(kExecuted, int32_t(executed));
        }
    }
    void flush(uint64_t cycles) {
        addCounts(pending_ + cycles, executed_ + 1);
        pending_ = 0;
        executed_ = 0;
    }

    // To the block at `target`, or out to the interpreter with PC there; a branch out of the
    // code region also asks the core for a boundary, as the interpreter's branches do.
    void chain(uint32_t target, bool branch) {
        countExit(pc_);
        if (target == head_) { // a loop within the block: straight to its start
            a_.jmp(again_.isValid() ? again_ : start_);
            return;
        }
        if (target - base_ < size_ && blocks_[(target - base_) / 2] != nullptr) {
            a_.jmp(Imm(uint64_t(blocks_[(target - base_) / 2])));
            return;
        }
        if (target - base_ < size_) {
            Label none = a_.newLabel();
            a_.mov(x86::rax, x86::ptr(kTable, int32_t(4 * (target - base_))));
            a_.test(x86::rax, x86::rax);
            a_.jz(none);
            a_.jmp(x86::rax);
            a_.bind(none);
        } else if (branch) {
            a_.mov(field(l_.stop, 8), 0);
        }
        a_.mov(reg(15), target);
        a_.jmp(Imm(uint64_t(exit_)));
    }
    // The same for a branch to eax (bit 0 clear).
    void chainDynamic() {
        countExit(pc_);
        Label outside = a_.newLabel(), none = a_.newLabel();
        a_.mov(x86::ecx, x86::eax);
        a_.sub(x86::ecx, base_);
        a_.cmp(x86::ecx, size_);
        a_.jae(outside);
        a_.mov(x86::rdx, x86::ptr(kTable, x86::rcx, 2));
        a_.test(x86::rdx, x86::rdx);
        a_.jz(none);
        a_.jmp(x86::rdx);
        a_.bind(outside);
        a_.mov(field(l_.stop, 8), 0);
        a_.bind(none);
        a_.mov(reg(15), x86::eax);
        a_.jmp(Imm(uint64_t(exit_)));
    }
    // The refill at eax: the wait states of the region it lies in.
    void addWaitsAt() {
        Label done = a_.newLabel();
        for (const DirectRegion &r : regions_) {
            Label next = a_.newLabel();
            a_.mov(x86::ecx, x86::eax);
            a_.sub(x86::ecx, r.base);
            a_.cmp(x86::ecx, r.size);
            a_.jae(next);
            if (r.waits != 0) {
                a_.add(kCycles, int32_t(r.waits));
            }
            a_.jmp(done);
            a_.bind(next);
        }
        a_.bind(done);
    }

    // Counting: the block leaves after running its instructions up to the one at `last`; the
    // B<cond> at `branch` is taken. Only rdx and the host's flags change.
    void countCounter(uint64_t *counters, uint32_t address) {
        const std::vector<uint32_t> &at = counted_->addresses;
        size_t index = size_t(std::find(at.begin(), at.end(), address) - at.begin());
        a_.mov(x86::rdx, uint64_t(&counters[index]));
        a_.add(x86::qword_ptr(x86::rdx), 1);
    }
    void countExit(uint32_t last) {
        if (counted_ != nullptr) {
            countCounter(counted_->leftAfter.get(), last);
        }
    }
    void countTaken(uint32_t branch, uint32_t target) {
        if (counted_ != nullptr && target != branch + 2) {
            countCounter(counted_->taken.get(), branch);
        }
    }

    // For each inline region that holds all `bytes` from the address in eax (a multiple of
    // `align`), and allows a store if `store`: [rdx + rcx] = the host address, `access(region)`;
    // then on to the code after. Any other address leaves the block before the instruction.
    void inRegions(unsigned bytes, unsigned align, bool store,
                   const std::function<void(const DirectRegion &)> &access) {
        Label leave = slowPath(), done = a_.newLabel();
        if (align > 1) {
            a_.test(x86::al, align - 1);
            a_.jnz(leave);
        }
        // The regions do not overlap, so they may be tried in any order: SRAM first, where
        // most data lies. A store to read-only memory leaves, as one to no region does.
        std::vector<const DirectRegion *> tried;
        for (bool writable : {true, false}) {
            for (const DirectRegion &r : inlined_) {
                if (r.writable == writable && (writable || !store) && r.size >= bytes) {
                    tried.push_back(&r);
                }
            }
        }
        for (size_t i = 0; i < tried.size(); ++i) {
            const DirectRegion &r = *tried[i];
            Label next = i + 1 < tried.size() ? a_.newLabel() : leave;
            a_.lea(x86::ecx, x86::ptr(x86::rax, int32_t(0u - r.base)));
            a_.cmp(x86::ecx, r.size);
            a_.jae(next);
            // An aligned access starts a unit of its size, which ends within the region when
            // the region's ends are such boundaries too.
            if (bytes > align || r.base % align != 0 || r.size % align != 0) {
                a_.cmp(x86::ecx, r.size - bytes);
                a_.ja(leave);
            }
            a_.mov(x86::rdx, uint64_t(r.data));
            access(r);
            if (i + 1 < tried.size()) {
                a_.jmp(done);
                a_.bind(next);
            }
        }
        if (tried.empty()) {
            a_.jmp(leave);
        }
        a_.bind(done);
    }

    // A taken branch to a fixed target: counts, the loop watch, on to the target. The watch's
    // answer for a loop it has found not to wait, skipping its next iterations, is given here.
    void takenTo(uint32_t target, uint64_t cycles, bool watched) {
        // The loop watch sees the branch's cycles but not the branch in the instruction count,
        // as the interpreter counts an instruction after its handler.
        bool watch = watched && target <= pc_ &&
                     (target == pc_ ? fastForward_ || stopOnSelfBranch_ : fastForward_);
        if (watch && target == pc_) {
            addCounts(pending_ + cycles, executed_);
            callBackwardBranch(pc_, target);
            addCounts(0, 1);
        } else {
            addCounts(pending_ + cycles, executed_ + 1);
        }
        pending_ = 0;
        executed_ = 0;
        if (watch && target != pc_ && (watching_ || target != head_)) {
            // The call out of the straight line; after it a loop of the block goes on in the
            // first copy, so that the watch sees its next iteration too.
            Label call = a_.newLabel(), done = a_.newLabel();
            ptrdiff_t entry = loopWatchBranch(pc_) * l_.watchStride;
            a_.cmp(kCycles, field(l_.watchUntil + entry, 8));
            a_.jae(call);
            a_.bind(done);
            cold_.push_back([this, call, done, from = pc_, target] {
                a_.bind(call);
                a_.dec(kExecuted);
                callBackwardBranch(from, target);
                a_.inc(kExecuted);
                if (target == head_) {
                    countExit(from);
                    a_.jmp(start_);
                } else {
                    a_.jmp(done);
                }
            });
        }
        chain(target, true);
    }
    void callBackwardBranch(uint32_t from, uint32_t to) {
        if (to - base_ >= size_) {
            a_.mov(field(l_.stop, 8), 0);
        }
        a_.mov(reg(15), to);
        call(reinterpret_cast<uint64_t>(backwardBranch_), from, to);
    }

    // The ARM condition `cond` as a host condition to jump on, from the host's flags where the
    // instruction before set them, else from the core's.
    CondCode condition(unsigned cond) {
        static constexpr CondCode kNz[] = {CondCode::kE,  CondCode::kNE, CondCode::kB,
                                           CondCode::kAE, CondCode::kS,  CondCode::kNS,
                                           CondCode::kO,  CondCode::kNO};
        HostFlags how = hostFlags_;
        if (how == HostFlags::Logic && (cond == 0 || cond == 1 || cond == 4 || cond == 5)) {
            return kNz[cond];
        }
        if (how == HostFlags::Add || how == HostFlags::Sub) {
            bool sub = how == HostFlags::Sub;
            switch (cond) {
            case 0x2:
                return sub ? CondCode::kAE : CondCode::kB;
            case 0x3:
                return sub ? CondCode::kB : CondCode::kAE;
            case 0x8:
                if (sub) {
                    return CondCode::kA;
                }
                break;
            case 0x9:
                if (sub) {
                    return CondCode::kBE;
                }
                break;
            case 0xA:
                return CondCode::kGE;
            case 0xB:
                return CondCode::kL;
            case 0xC:
                return CondCode::kG;
            case 0xD:
                return CondCode::kLE;
            default:
                return kNz[cond];
            }
        }
        switch (cond) {
        case 0x0:
        case 0x1:
            a_.cmp(field(l_.z), 0);
            return cond == 0 ? CondCode::kE : CondCode::kNE;
        case 0x2:
        case 0x3:
            a_.cmp(field(l_.c, 1), 0);
            return cond == 2 ? CondCode::kNE : CondCode::kE;
        case 0x4:
        case 0x5:
            a_.cmp(field(l_.n), 0);
            return cond == 4 ? CondCode::kL : CondCode::kGE;
        case 0x6:
        case 0x7:
            a_.cmp(field(l_.v), 0);
            return cond == 6 ? CondCode::kL : CondCode::kGE;
        case 0x8:
        case 0x9: // C and not Z
            a_.cmp(field(l_.z), 0);
            a_.setne(x86::al);
            a_.and_(x86::al, field(l_.c, 1));
            return cond == 8 ? CondCode::kNE : CondCode::kE;
        case 0xA:
        case 0xB: // N == V
            a_.mov(x86::eax, field(l_.n));
            a_.xor_(x86::eax, field(l_.v));
            return cond == 0xA ? CondCode::kNS : CondCode::kS;
        default: // 0xC, 0xD: not Z and N == V
            a_.mov(x86::eax, field(l_.n));
            a_.xor_(x86::eax, field(l_.v));
            a_.setns(x86::al);
            a_.cmp(field(l_.z), 0);
            a_.setne(x86::cl);
            a_.and_(x86::al, x86::cl);
            return cond == 0xC ? CondCode::kNE : CondCode::kE;
        }
    }

    void writeCopy(const std::vector<Insn> &insns, uint64_t reach, Label start);
    void instruction(const Insn &insn);
    void load(const Insn &insn, unsigned size, bool sign);
    void store(const Insn &insn, unsigned size);
    void address(const Op &op);
    void multiple(const Insn &insn);
    void shiftByRegister(const Insn &insn);
};

void BlockWriter::write(const std::vector<Insn> &insns, uint64_t reach) {
    head_ = insns.front().address;
    if (counts_ != nullptr) {
        std::vector<uint32_t> addresses;
        for (const Insn &insn : insns) {
            addresses.push_back(insn.address);
        }
        counted_ = &counts_->block(std::move(addresses));
    }
    start_ = a_.newLabel();
    bool loops = std::any_of(insns.begin() + 1, insns.end(), [&](const Insn &insn) {
        return (insn.op.kind == Kind::b || insn.op.kind == Kind::bCond) &&
               insn.address + 4 + insn.op.imm == head_;
    });
    if (loops && fastForward_) {
        again_ = a_.newLabel();
    }
    writeCopy(insns, reach, start_);
    if (again_.isValid()) {
        watching_ = false;
        writeCopy(insns, reach, again_);
    }
    for (size_t i = 0; i < cold_.size(); ++i) {
        std::function<void()> f = std::move(cold_[i]);
        f();
    }
}

void BlockWriter::writeCopy(const std::vector<Insn> &insns, uint64_t reach, Label start) {
    pc_ = head_;
    pending_ = 0;
    executed_ = 0;
    hostFlags_ = HostFlags::None;
    a_.bind(start);
    Label noRoom = a_.newLabel();
    if (reach != 0) {
        a_.lea(x86::rax, x86::ptr(kCycles, int32_t(reach)));
        a_.cmp(x86::rax, field(l_.stop, 8));
    } else {
        a_.cmp(kCycles, field(l_.stop, 8));
    }
    a_.jae(noRoom);
    cold_.push_back([this, noRoom, head = pc_] {
        a_.bind(noRoom);
        a_.mov(reg(15), head);
        a_.jmp(Imm(uint64_t(exit_)));
    });
    for (const Insn &insn : insns) {
        pc_ = insn.address;
        insn_ = &insn;
        slow_ = resume_ = Label();
        instruction(insn);
        if (resume_.isValid()) {
            a_.bind(resume_);
        }
        after_.emplace_back(pending_, executed_);
    }
    const Insn &last = insns.back();
    if (!endsBlock(last.op)) {
        addCounts(pending_, executed_);
        bool wide = last.op.kind == Kind::bl;
        chain(last.address + (wide ? 4 : 2), false);
    }
}

void BlockWriter::address(const Op &op) {
    get(x86::eax, op.n);
    switch (op.kind) {
    case Kind::strReg:
    case Kind::strhReg:
    case Kind::strbReg:
    case Kind::ldrsbReg:
    case Kind::ldrReg:
    case Kind::ldrhReg:
    case Kind::ldrbReg:
    case Kind::ldrshReg:
        a_.add(x86::eax, kLow[op.m]);
        break;
    default:
        if (op.imm != 0) {
            a_.add(x86::eax, op.imm);
        }
    }
}

void BlockWriter::load(const Insn &insn, unsigned size, bool sign) {
    const Op &op = insn.op;
    if (op.kind == Kind::ldrLiteral) {
        uint32_t at = ((pc_ + 4) & ~3u) + op.imm;
        for (const DirectRegion &r : inlined_) {
            // The code region changes only at reset, when the blocks go.
            if (at - r.base < r.size && r.size - (at - r.base) >= 4 && !r.writable &&
                base_ - r.base < r.size) {
                uint32_t value;
                std::memcpy(&value, r.data + (at - r.base), 4);
                a_.mov(kLow[op.d], value);
                pending_ += timing::kMemory + r.waits + op.fallThrough;
                ++executed_;
                return;
            }
        }
        a_.mov(x86::eax, at);
    } else {
        address(op);
    }
    inRegions(size, size, false, [&](const DirectRegion &r) {
        x86::Mem at = x86::ptr(x86::rdx, x86::rcx, 0, 0, size);
        if (size == 4) {
            a_.mov(kLow[op.d], at);
        } else if (sign) {
            a_.movsx(kLow[op.d], at);
        } else {
            a_.movzx(kLow[op.d], at);
        }
        if (r.waits != 0) {
            a_.add(kCycles, int32_t(r.waits));
        }
    });
    pending_ += timing::kMemory + op.fallThrough;
    ++executed_;
}

void BlockWriter::store(const Insn &insn, unsigned size) {
    const Op &op = insn.op;
    a_.mov(field(l_.watchQuiet, 1), 0);
    address(op);
    inRegions(size, size, true, [&](const DirectRegion &r) {
        x86::Gp value = kLow[op.d];
        if (size == 2) {
            value = value.r16();
        } else if (size == 1) {
            value = value.r8();
        }
        a_.mov(x86::ptr(x86::rdx, x86::rcx, 0, 0, size), value);
        if (r.waits != 0) {
            a_.add(kCycles, int32_t(r.waits));
        }
    });
    pending_ += timing::kMemory + op.fallThrough;
    ++executed_;
}

// PUSH, POP, STM, LDM: the whole transfer within one inline region, else left to the
// interpreter.
void BlockWriter::multiple(const Insn &insn) {
    const Op &op = insn.op;
    unsigned words = op.m;
    bool store = op.kind == Kind::push || op.kind == Kind::stm;
    bool popPc = op.kind == Kind::pop && (op.imm & 1u << 15);
    if (store) {
        a_.mov(field(l_.watchQuiet, 1), 0);
    }
    if (op.kind == Kind::push) {
        a_.mov(x86::eax, reg(13));
        a_.sub(x86::eax, 4 * words);
    } else {
        get(x86::eax, op.kind == Kind::pop ? 13 : op.n);
    }
    Label leave = slowPath();
    inRegions(4 * words, 4, store, [&](const DirectRegion &r) {
        a_.add(x86::rdx, x86::rcx); // rcx is wanted below
        unsigned k = 0;
        if (popPc) { // an exception return or a change to ARM state is left to the interpreter
            Label thread = a_.newLabel();
            a_.mov(x86::ecx, x86::ptr(x86::rdx, int32_t(4 * (words - 1))));
            a_.test(x86::cl, 1);
            a_.jz(leave);
            a_.cmp(field(l_.ipsr), 0);
            a_.je(thread);
            a_.cmp(x86::ecx, 0xF0000000u);
            a_.jae(leave);
            a_.bind(thread);
        }
        for (unsigned i = 0; i < 15; ++i) {
            if (!(op.imm & 1u << i)) {
                continue;
            }
            x86::Mem at = x86::ptr(x86::rdx, int32_t(4 * k++));
            if (store) {
                if (i < 8) {
                    a_.mov(at, kLow[i]);
                } else {
                    a_.mov(x86::ecx, reg(i));
                    a_.mov(at, x86::ecx);
                }
            } else {
                a_.mov(kLow[i], at);
            }
        }
        if (r.waits != 0) {
            a_.add(kCycles, int32_t(words * r.waits));
        }
    });
    switch (op.kind) {
    case Kind::push:
        setSp();
        break;
    case Kind::stm:
        a_.add(x86::eax, 4 * words);
        set(op.n, x86::eax);
        break;
    case Kind::ldm:
        if (!(op.imm & 1u << op.n)) {
            a_.add(x86::eax, 4 * words);
            set(op.n, x86::eax);
        }
        break;
    default: // pop
        a_.add(x86::eax, 4 * words);
        a_.mov(reg(13), x86::eax);
        break;
    }
    if (popPc) {
        a_.mov(x86::eax, x86::ecx);
        a_.and_(x86::eax, ~1u);
        flush(timing::multiple(words, 0, timing::kPopPc));
        addWaitsAt();
        chainDynamic();
        return;
    }
    pending_ += timing::multiple(words, 0) + op.fallThrough;
    ++executed_;
}

void BlockWriter::shiftByRegister(const Insn &insn) {
    const Op &op = insn.op;
    Label unshifted = a_.newLabel();
    a_.mov(x86::ecx, kLow[op.m]);
    a_.and_(x86::ecx, 0xFF);
    a_.mov(x86::eax, kLow[op.d]);
    a_.test(x86::ecx, x86::ecx);
    a_.jz(unshifted);
    bool c = insn.live & kC;
    switch (op.kind) {
    case Kind::lslReg: // 64 bits wide, at most 33: bit 32 is the last bit out
        a_.mov(x86::edx, 33);
        a_.cmp(x86::ecx, x86::edx);
        a_.cmova(x86::ecx, x86::edx);
        a_.shl(x86::rax, x86::cl);
        if (c) {
            a_.bt(x86::rax, 32);
            carryFromCf(kC);
        }
        break;
    case Kind::lsrReg: // one bit below the value: bit 0 is the last bit out
        a_.shl(x86::rax, 1);
        a_.mov(x86::edx, 33);
        a_.cmp(x86::ecx, x86::edx);
        a_.cmova(x86::ecx, x86::edx);
        a_.shr(x86::rax, x86::cl);
        if (c) {
            a_.bt(x86::eax, 0);
            carryFromCf(kC);
        }
        a_.shr(x86::rax, 1);
        break;
    case Kind::asrReg:
        a_.movsxd(x86::rax, x86::eax);
        a_.shl(x86::rax, 1);
        a_.mov(x86::edx, 32);
        a_.cmp(x86::ecx, x86::edx);
        a_.cmova(x86::ecx, x86::edx);
        a_.sar(x86::rax, x86::cl);
        if (c) {
            a_.bt(x86::eax, 0);
            carryFromCf(kC);
        }
        a_.sar(x86::rax, 1);
        break;
    default: // rorReg: by the amount's low five bits, C from bit 31
        a_.ror(x86::eax, x86::cl);
        if (c) {
            a_.bt(x86::eax, 31);
            carryFromCf(kC);
        }
        break;
    }
    a_.bind(unshifted);
    set(op.d, x86::eax);
    logicFlags(insn.live);
}

void BlockWriter::instruction(const Insn &insn) {
    const Op &op = insn.op;
    unsigned live = insn.live;
    HostFlags before = hostFlags_;
    hostFlags_ = HostFlags::None;
    fused_ = insn.fused;
    auto alu = [&] {
        pending_ += timing::kAlu + op.fallThrough;
        ++executed_;
    };
    switch (op.kind) {
    case Kind::lslImm:
    case Kind::lsrImm:
    case Kind::asrImm:
        if (op.imm == 32) { // C from bit 31, and all zeros or all sign
            get(x86::eax, op.m);
            if (live & kC) {
                a_.bt(x86::eax, 31);
                carryFromCf(kC);
            }
            if (op.kind == Kind::lsrImm) {
                a_.mov(x86::eax, 0);
            } else {
                a_.sar(x86::eax, 31);
            }
            set(op.d, x86::eax);
            logicFlags(live);
        } else {
            x86::Gp t = inPlace(op.d, op.m, -1, [&](const x86::Gp &t) {
                if (op.imm == 0) {
                    return;
                }
                if (op.kind == Kind::lslImm) {
                    a_.shl(t, op.imm);
                } else if (op.kind == Kind::lsrImm) {
                    a_.shr(t, op.imm);
                } else {
                    a_.sar(t, op.imm);
                }
                carryFromCf(live);
            });
            logicFlags(live, t, op.imm != 0);
        }
        alu();
        break;
    case Kind::addReg:
    case Kind::subReg:
    case Kind::cmpReg:
    case Kind::cmnReg: {
        bool sub = op.kind == Kind::subReg || op.kind == Kind::cmpReg;
        bool compare = op.kind == Kind::cmpReg || op.kind == Kind::cmnReg;
        unsigned d = compare ? kNone : op.d, n = compare ? op.d : op.n;
        x86::Gp t = inPlace(d, n, op.m, [&](const x86::Gp &t) {
            if (sub) {
                a_.sub(t, kLow[op.m]);
            } else {
                a_.add(t, kLow[op.m]);
            }
        });
        storeFlags(sub ? HostFlags::Sub : HostFlags::Add, live, t);
        alu();
        break;
    }
    case Kind::addImm3:
    case Kind::subImm3:
    case Kind::addImm8:
    case Kind::subImm8:
    case Kind::cmpImm: {
        bool sub = op.kind != Kind::addImm3 && op.kind != Kind::addImm8;
        unsigned d = op.kind == Kind::cmpImm ? kNone : op.d;
        unsigned n = op.kind == Kind::addImm8 || op.kind == Kind::subImm8 ? op.d : op.n;
        x86::Gp t = inPlace(d, n, -1, [&](const x86::Gp &t) {
            if (sub) {
                a_.sub(t, op.imm);
            } else {
                a_.add(t, op.imm);
            }
        });
        storeFlags(sub ? HostFlags::Sub : HostFlags::Add, live, t);
        alu();
        break;
    }
    case Kind::movImm:
        a_.mov(kLow[op.d], op.imm);
        if (live & kN) {
            a_.mov(field(l_.n), op.imm);
        }
        if (live & kZ) {
            a_.mov(field(l_.z), op.imm);
        }
        if (fused_) {
            a_.test(kLow[op.d], kLow[op.d]);
            hostFlags_ = HostFlags::Logic;
        }
        alu();
        break;
    case Kind::andReg:
    case Kind::eorReg:
    case Kind::orrReg:
    case Kind::tstReg: {
        unsigned d = op.kind == Kind::tstReg ? kNone : op.d;
        x86::Gp t = inPlace(d, op.d, op.m, [&](const x86::Gp &t) {
            if (op.kind == Kind::eorReg) {
                a_.xor_(t, kLow[op.m]);
            } else if (op.kind == Kind::orrReg) {
                a_.or_(t, kLow[op.m]);
            } else {
                a_.and_(t, kLow[op.m]);
            }
        });
        logicFlags(live, t, true);
        alu();
        break;
    }
    case Kind::bicReg: {
        get(x86::ecx, op.m);
        a_.not_(x86::ecx);
        x86::Gp t = inPlace(op.d, op.d, -1, [&](const x86::Gp &t) { a_.and_(t, x86::ecx); });
        logicFlags(live, t, true);
        alu();
        break;
    }
    case Kind::mvnReg:
    case Kind::mulReg: {
        bool mvn = op.kind == Kind::mvnReg;
        x86::Gp t = inPlace(op.d, mvn ? op.m : op.d, mvn ? -1 : int(op.m), [&](const x86::Gp &t) {
            if (mvn) {
                a_.not_(t);
            } else {
                a_.imul(t, kLow[op.m]);
            }
        });
        logicFlags(live, t);
        alu();
        break;
    }
    case Kind::lslReg:
    case Kind::lsrReg:
    case Kind::asrReg:
    case Kind::rorReg:
        shiftByRegister(insn);
        alu();
        break;
    case Kind::adcReg:
    case Kind::sbcReg: {
        a_.movzx(x86::ecx, field(l_.c, 1));
        x86::Gp t = inPlace(op.d, op.d, op.m, [&](const x86::Gp &t) {
            if (op.kind == Kind::adcReg) {
                a_.bt(x86::ecx, 0);
                a_.adc(t, kLow[op.m]);
            } else {
                a_.cmp(x86::ecx, 1); // CF: borrow, the inverse of C
                a_.sbb(t, kLow[op.m]);
            }
        });
        storeFlags(op.kind == Kind::adcReg ? HostFlags::Add : HostFlags::Sub, live, t);
        alu();
        break;
    }
    case Kind::rsbImm:
        a_.mov(x86::eax, 0);
        a_.sub(x86::eax, kLow[op.m]);
        set(op.d, x86::eax);
        storeFlags(HostFlags::Sub, live);
        alu();
        break;
    case Kind::cmpHigh:
        get(x86::ecx, op.m);
        get(x86::eax, op.n);
        a_.sub(x86::eax, x86::ecx);
        storeFlags(HostFlags::Sub, live);
        alu();
        break;
    case Kind::addHigh:
    case Kind::movHigh:
        get(x86::eax, op.m);
        if (op.kind == Kind::addHigh) {
            get(x86::ecx, op.d);
            a_.add(x86::eax, x86::ecx);
        }
        if (op.d == 15) { // BranchWritePC: the refill pays its target's wait states
            a_.and_(x86::eax, ~1u);
            flush(timing::kBranch);
            addWaitsAt();
            chainDynamic();
        } else {
            if (op.d == 13) {
                setSp();
            } else {
                set(op.d, x86::eax);
            }
            alu();
        }
        break;
    case Kind::adr:
        a_.mov(kLow[op.d], ((pc_ + 4) & ~3u) + op.imm);
        alu();
        break;
    case Kind::addSpImm:
        a_.mov(x86::eax, reg(13));
        a_.add(x86::eax, op.imm);
        set(op.d, x86::eax);
        alu();
        break;
    case Kind::addSp:
    case Kind::subSp:
        a_.mov(x86::eax, reg(13));
        if (op.kind == Kind::addSp) {
            a_.add(x86::eax, op.imm);
        } else {
            a_.sub(x86::eax, op.imm);
        }
        setSp();
        alu();
        break;
    case Kind::sxth:
        a_.movsx(kLow[op.d], kLow[op.m].r16());
        alu();
        break;
    case Kind::sxtb:
        a_.movsx(kLow[op.d], kLow[op.m].r8());
        alu();
        break;
    case Kind::uxth:
        a_.movzx(kLow[op.d], kLow[op.m].r16());
        alu();
        break;
    case Kind::uxtb:
        a_.movzx(kLow[op.d], kLow[op.m].r8());
        alu();
        break;
    case Kind::rev:
    case Kind::rev16:
    case Kind::revsh:
        get(x86::eax, op.m);
        if (op.kind == Kind::rev) {
            a_.bswap(x86::eax);
        } else if (op.kind == Kind::rev16) {
            a_.bswap(x86::eax);
            a_.ror(x86::eax, 16);
        } else {
            a_.rol(x86::ax, 8);
            a_.movsx(x86::eax, x86::ax);
        }
        set(op.d, x86::eax);
        alu();
        break;
    case Kind::ldrLiteral:
    case Kind::ldrReg:
    case Kind::ldrImm:
        load(insn, 4, false);
        break;
    case Kind::ldrhReg:
    case Kind::ldrhImm:
        load(insn, 2, false);
        break;
    case Kind::ldrshReg:
        load(insn, 2, true);
        break;
    case Kind::ldrbReg:
    case Kind::ldrbImm:
        load(insn, 1, false);
        break;
    case Kind::ldrsbReg:
        load(insn, 1, true);
        break;
    case Kind::strReg:
    case Kind::strImm:
        store(insn, 4);
        break;
    case Kind::strhReg:
    case Kind::strhImm:
        store(insn, 2);
        break;
    case Kind::strbReg:
    case Kind::strbImm:
        store(insn, 1);
        break;
    case Kind::push:
    case Kind::pop:
    case Kind::stm:
    case Kind::ldm:
        multiple(insn);
        break;
    case Kind::bCond: {
        hostFlags_ = before;
        CondCode cc = condition(op.n);
        hostFlags_ = HostFlags::None;
        Label taken = a_.newLabel();
        a_.j(cc, taken);
        uint32_t target = pc_ + 4 + op.imm;
        cold_.push_back([this, taken, target, pc = pc_, pending = pending_, executed = executed_,
                         cycles = timing::kBranch + op.taken, watching = watching_] {
            a_.bind(taken);
            pc_ = pc;
            pending_ = pending;
            executed_ = executed;
            watching_ = watching;
            countTaken(pc, target);
            takenTo(target, cycles, true);
        });
        pending_ += timing::kBranchNotTaken + op.fallThrough;
        ++executed_;
        break;
    }
    case Kind::b:
        takenTo(pc_ + 4 + op.imm, timing::kBranch + op.taken, true);
        break;
    case Kind::bl:
        a_.mov(reg(14), (pc_ + 4) | 1);
        takenTo(pc_ + 4 + op.imm, timing::kBl + op.taken, false);
        break;
    case Kind::bx:
    case Kind::blx: {
        Label leave = slowPath(), thread = a_.newLabel();
        get(x86::eax, op.m);
        a_.test(x86::al, 1);
        a_.jz(leave); // to ARM state: the next instruction faults
        if (op.kind == Kind::bx) {
            a_.cmp(field(l_.ipsr), 0);
            a_.je(thread);
            a_.cmp(x86::eax, 0xF0000000u);
            a_.jae(leave); // an exception return
            a_.bind(thread);
        } else {
            a_.mov(reg(14), (pc_ + 2) | 1);
        }
        a_.and_(x86::eax, ~1u);
        flush(timing::kBranch);
        addWaitsAt();
        chainDynamic();
        break;
    }
    case Kind::nop:
        alu();
        break;
    default:
        break; // not translated
    }
}

} // namespace

void writeBlock(x86::Assembler &a, const Target &target, const std::vector<Insn> &insns,
                uint64_t reach) {
    BlockWriter(a, target).write(insns, reach);
}

} // namespace armv6m::jit
