// The block translator for x86-64 hosts. A block is the straight-line code from its head up to
// and including the first branch that is always taken, or up to an instruction left to the
// interpreter; a B<cond> inside it leaves it when taken. Blocks run in a session that keeps
// r0-r7, the cycle count and the count of instructions run in host registers; a block that
// ends at a known address, or at an address computed at run time, jumps straight to the block
// at that address when there is one: to a known address made before it, without looking. The
// blocks all go together (invalidate), the core's stop set to 0 first, and every block starts by
// testing the stop, so that none runs on into one that went.
//
// Exactness: a block starts with a test that every one of its instructions but the last would
// start before the core's stop even at its worst cost (otherwise the interpreter steps it), so
// it runs exactly the instructions the interpreter would run before looking at the stop again.
// Every access the inline paths of the interpreter would not serve (other addresses, faults,
// misaligned accesses), and every branch that would return from an exception or leave Thumb
// state, hands the core its state at that instruction (PC, the cycle count, the registers) and
// runs the instruction through the interpreter's handler; translated code goes on after it only
// while the rest of the block still fits before the stop, which the access may have brought
// forward (an interrupt, a new event, new wait states). Flags are kept as the core keeps them,
// written wherever they can be seen later: at every place the block may end or call out.
#include "jit.h"

#include "block.h"
#include "x86_writer.h"

#include <algorithm>
#include <vector>

namespace armv6m::jit {
namespace {

using namespace asmjit;

class X86Translator final : public Translator {
  public:
    explicit X86Translator(unsigned maxBlock) : maxBlock_(maxBlock) {}
    const void *translate(Core &core, uint32_t address, uint64_t &reach) override;
    void run(Core &core, const void *code) override { enter_(&core, code, table_.data()); }
    void invalidate() override {
        std::fill(table_.begin(), table_.end(), nullptr);
        retired_.insert(retired_.end(), live_.begin(), live_.end());
        live_.clear();
    }
    void release() override {
        for (void *code : retired_) {
            runtime_.release(code);
        }
        retired_.clear();
    }
    ~X86Translator() override {
        invalidate();
        release();
    }

  private:
    using Enter = void (*)(Core *, const void *, const void *const *);
    unsigned maxBlock_;
    JitRuntime runtime_;
    Layout layout_{};
    Enter enter_ = nullptr;
    const void *exit_ = nullptr;
    std::vector<const void *> table_;    // the block starting at each halfword of the code region
    std::vector<void *> live_, retired_; // blocks; the session stays until the runtime goes

    void buildSession();
};

// The session: enter(core, code, table) loads the registers and jumps to the block; blocks
// leave through exit, which stores them back.
void X86Translator::buildSession() {
    CodeHolder code;
    code.init(runtime_.environment());
    x86::Assembler a(&code);
    Label exit = a.newLabel();
    const Layout &l = layout_;
    auto reg = [&](unsigned n) { return x86::ptr(kCore, int32_t(l.r + 4 * n), 4); };
    for (const x86::Gp &r : {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15}) {
        a.push(r);
    }
    a.sub(x86::rsp, 8);
    a.mov(kCore, x86::rdi);
    a.mov(x86::rax, x86::rsi);
    a.mov(kTable, x86::rdx);
    a.mov(x86::ptr(x86::rsp, 0, 8), x86::rdx);
    for (unsigned n = 0; n < 8; ++n) {
        a.mov(kLow[n], reg(n));
    }
    a.mov(kCycles, x86::ptr(kCore, int32_t(l.cycles), 8));
    a.xor_(x86::ebp, x86::ebp);
    a.jmp(x86::rax);
    a.bind(exit);
    for (unsigned n = 0; n < 8; ++n) {
        a.mov(reg(n), kLow[n]);
    }
    a.mov(x86::ptr(kCore, int32_t(l.cycles), 8), kCycles);
    a.add(x86::ptr(kCore, int32_t(l.instructions), 8), kExecuted);
    a.add(x86::rsp, 8);
    for (const x86::Gp &r : {x86::r15, x86::r14, x86::r13, x86::r12, x86::rbp, x86::rbx}) {
        a.pop(r);
    }
    a.ret();
    void *session = nullptr;
    if (runtime_.add(&session, &code) != kErrorOk) {
        return;
    }
    enter_ = reinterpret_cast<Enter>(session);
    exit_ = static_cast<const char *>(session) + code.labelOffsetFromBase(exit);
}

const void *X86Translator::translate(Core &core, uint32_t address, uint64_t &reach) {
    uint32_t base = codeBase(core), size = codeSize(core);
    if (enter_ == nullptr) {
        layout_ = layout(core);
        buildSession();
        if (enter_ == nullptr) {
            return nullptr;
        }
    }
    if (table_.size() != size / 2) {
        if (!live_.empty()) {
            return nullptr;
        }
        table_.assign(size / 2, nullptr);
    }
    std::vector<DirectRegion> inlined = inlineRegions(core);
    for (size_t i = 0; i < inlined.size(); ++i) { // the inline paths take the first that fits
        for (size_t j = 0; j < i; ++j) {
            const DirectRegion &x = inlined[i], &y = inlined[j];
            if (x.base - y.base < y.size || y.base - x.base < x.size) {
                return nullptr;
            }
        }
    }

    // The instructions, up to the first that always branches or the first left to the
    // interpreter; a breakpoint ends the block before it.
    std::vector<Insn> insns;
    for (uint32_t at = address; insns.size() < maxBlock_ && at - base < size;) {
        if (at != address && core.breakpointAt(at)) {
            break;
        }
        Op op = decodeAt(core, at);
        if (!translatable(op)) {
            break;
        }
        insns.push_back(Insn{at, op});
        if (endsBlock(op)) {
            break;
        }
        at += op.kind == Kind::bl ? 4 : 2;
    }
    if (insns.empty()) {
        return nullptr;
    }

    unsigned loadWaits = 0, storeWaits = 0;
    for (const DirectRegion &r : inlined) {
        loadWaits = std::max(loadWaits, r.waits);
        if (r.writable) {
            storeWaits = std::max(storeWaits, r.waits);
        }
    }
    reach = analyse(insns, loadWaits, storeWaits);

    CodeHolder code;
    code.init(runtime_.environment());
    x86::Assembler a(&code);
    writeBlock(a,
               Target{layout_, exit_, base, size, table_, regions(core), inlined,
                      fastForwards(core), stopsOnSelfBranch(core), &Translator::backwardBranch,
                      &Translator::step, counts(core)},
               insns, reach);
    void *block = nullptr;
    if (runtime_.add(&block, &code) != kErrorOk) {
        return nullptr;
    }
    live_.push_back(block);
    table_[(address - base) / 2] = block;
    return block;
}

} // namespace

std::unique_ptr<Translator> makeTranslator(unsigned maxBlock) {
    return std::make_unique<X86Translator>(maxBlock);
}

} // namespace armv6m::jit
