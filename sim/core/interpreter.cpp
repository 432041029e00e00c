// The interpreter loop: instructions of the code region come decoded from its cache and are
// dispatched by threaded code, each handler jumping straight to the next one's. While PC is in
// the code region no bounds check is needed: every branch out of it asks for a boundary
// (Isa::leaveCheck), and running off its end reaches the entry behind it, Kind::uncached.
#include "decoder.h"
#include "exceptions.h"
#include "isa-alu.h"
#include "isa-control.h"
#include "isa-memory.h"

#include <iterator>

namespace armv6m {

namespace {

// Fetches from the peripheral, device and system ranges are never executed.
bool executeNever(uint32_t address) {
    return (address >= 0x40000000 && address < 0x60000000) || address >= 0xA0000000;
}

} // namespace

void Core::executeLooking() {
    if (observer_ != nullptr) {
        counts_ != nullptr ? execute<true, true>() : execute<false, true>();
    } else {
        execute<true, false>();
    }
}

// With Counting, each instruction is counted at its address before it runs, and a B<cond>
// that went elsewhere than the next instruction as taken. With Observing, the observer sees
// each one before and after, and nothing is translated.
template <bool Counting, bool Observing>
void Core::execute() {
    [[maybe_unused]] Counts *counts = counts_;
    // clang-format off
    static constexpr void *kHandlers[] = {
#define ARMV6M_LABEL(name) &&name,
        ARMV6M_HANDLERS(ARMV6M_LABEL)
#undef ARMV6M_LABEL
        &&undecoded,
        &&uncached,
        &&breakpoint,
        &&translated,
    };
    // clang-format on
    // The code region does not change while the core runs (reset() is not called from inside
    // a bus access), so its bounds stay in registers.
    const uint32_t base = codeBase_, size = codeSize_;
    // The entry of the halfword at address a is at entries + (a >> 1) * sizeof(Op): the code
    // region starts on a halfword, so no subtraction is needed per instruction.
    const uintptr_t entries = uintptr_t(code_) - uintptr_t(base >> 1) * sizeof(Op);
    Op *op;
    uint64_t before;
    [[maybe_unused]] uint32_t at;
    [[maybe_unused]] Kind kind;
    Hot h{r_[15], cycles_, 0};

#define ARMV6M_DISPATCH()                                                                          \
    do {                                                                                           \
        if (h.cycles >= stop_) {                                                                   \
            goto out;                                                                              \
        }                                                                                          \
        op = reinterpret_cast<Op *>(entries + uintptr_t(h.pc >> 1) * sizeof(Op));                  \
        goto *kHandlers[unsigned(op->kind)];                                                       \
    } while (0)

    if (h.pc - base >= size) {
        goto outside;
    }
    ARMV6M_DISPATCH();

#define ARMV6M_CASE(name)                                                                          \
    name:                                                                                          \
    if constexpr (Counting) {                                                                      \
        at = h.pc;                                                                                 \
        ++counts->at(at).executed;                                                                 \
    }                                                                                              \
    if constexpr (Observing) {                                                                     \
        Isa::put(*this, h);                                                                        \
        observer_->before(*this);                                                                  \
    }                                                                                              \
    Isa::run(*this, h, *op, &Isa::name);                                                           \
    if constexpr (Counting && Kind::name == Kind::bCond) {                                         \
        if (h.pc != at + 2) {                                                                      \
            ++counts->at(at).taken;                                                                \
        }                                                                                          \
    }                                                                                              \
    ++h.executed;                                                                                  \
    if constexpr (Observing) {                                                                     \
        Isa::put(*this, h);                                                                        \
        observer_->after(*this);                                                                   \
    }                                                                                              \
    ARMV6M_DISPATCH();
    ARMV6M_HANDLERS(ARMV6M_CASE)
#undef ARMV6M_CASE

undecoded:
    Isa::decodeInPlace(*this, *op);
    if (translator_ != nullptr && !Observing) {
        translate(*op);
    }
    goto *kHandlers[unsigned(op->kind)];

translated:
    if (h.cycles + blocks_[op->imm].reach < stop_) {
        Isa::put(*this, h);
        before = instructions_;
        translator_->run(*this, blocks_[op->imm].code);
        if (instructions_ != before) {
            Isa::take(*this, h);
            if (h.pc - base >= size) {
                goto uncached;
            }
            ARMV6M_DISPATCH();
        }
    }
    // Near the stop, or it stopped before its first instruction (a block it ran may have made
    // more, moving blocks_).
    op = &blocks_[op->imm].original;
    goto *kHandlers[unsigned(op->kind)];

breakpoint:
    pendingStop_ = StopReason::Breakpoint;
    goto out;

uncached:
    if (h.cycles >= stop_) {
        goto out;
    }
outside:
    if (!otherBreakpoints_.empty() && breakpointAt(h.pc)) {
        goto breakpoint;
    }
    Isa::put(*this, h);
    if constexpr (Counting) {
        at = h.pc;
        ++counts->at(at).executed;
    }
    if constexpr (Observing) {
        observer_->before(*this);
    }
    kind = executeUncached();
    Isa::take(*this, h);
    if constexpr (Counting) {
        if (kind == Kind::bCond && h.pc != at + 2) {
            ++counts->at(at).taken;
        }
    }
    ++h.executed;
    if constexpr (Observing) {
        Isa::put(*this, h);
        observer_->after(*this);
    }
    if (h.pc - base >= size) {
        goto uncached;
    }
    ARMV6M_DISPATCH();
#undef ARMV6M_DISPATCH

out:
    Isa::put(*this, h);
}

template void Core::execute<false, false>(); // run() calls it

// A function of its own per handler, each as small as its handler: cheaper to enter than one
// switch over them all.
void Isa::execute(Core &c, const Op &op) {
    using One = void (*)(Core &, const Op &);
    static constexpr One kOne[] = {
#define ARMV6M_ONE(name)                                                                           \
    [](Core &c, const Op &op) {                                                                    \
        Hot h{c.r_[15], c.cycles_, 0};                                                             \
        run(c, h, op, &name);                                                                      \
        put(c, h);                                                                                 \
    },
        ARMV6M_HANDLERS(ARMV6M_ONE)
#undef ARMV6M_ONE
    };
    if (size_t(op.kind) < std::size(kOne)) { // undecoded, uncached, breakpoint, translated: none
        kOne[size_t(op.kind)](c, op);
    }
}

// Code outside the code region (SRAM, or memory behind the bus) is decoded at every fetch.
Kind Core::executeUncached() {
    uint32_t pc = r_[15];
    uint32_t first = 0, second = 0;
    quietFaults_ = fetching_ = true;
    bool ok = !executeNever(pc) && Isa::load<2>(*this, pc, first) != 0;
    if (ok && isWide(uint16_t(first))) {
        ok = !executeNever(pc + 2) && Isa::load<2>(*this, pc + 2, second) != 0;
    }
    quietFaults_ = fetching_ = false;
    if (!ok) {
        Exceptions::fault(*this, pc);
        return Kind::undecoded;
    }
    Op op = decode(uint16_t(first), uint16_t(second));
    Isa::costFetches(*this, op, pc);
    Isa::execute(*this, op);
    return op.kind;
}

// The first time the interpreter reaches an instruction of the code region, a block of
// translated code may take its place.
void Core::translate(Op &entry) {
    uint32_t index = uint32_t(&entry - code_);
    uint64_t reach = 0;
    const void *code = translator_->translate(*this, codeBase_ + 2 * index, reach);
    if (code != nullptr) {
        blocks_.push_back(Block{code, reach, codeBase_ + 2 * index, entry});
        entry.kind = Kind::translated;
        entry.imm = uint32_t(blocks_.size() - 1);
    }
}

// Translated code that called out for an access leaves when it finds the stop due.
void Core::retireBlocks() {
    if (blocks_.empty()) {
        return;
    }
    attention();
    const Op undecoded{0, Kind::undecoded, 0, 0, 0};
    for (size_t i = 0; i < codeSize_ / 2; ++i) {
        if (code_[i].kind == Kind::translated) {
            code_[i] = undecoded;
        }
    }
    for (auto &[address, saved] : codeBreakpoints_) {
        if (saved.kind == Kind::translated) {
            saved = undecoded;
        }
    }
    translator_->invalidate();
    retired_ = true;
}

void Core::dropBlocks() {
    retireBlocks();
    blocks_.clear();
    if (translator_ != nullptr) {
        translator_->release();
    }
    retired_ = false;
}

void Core::setTranslator(Translator *translator) {
    dropBlocks();
    translator_ = translator;
}

void Core::setObserver(Observer *observer) {
    dropBlocks();
    observer_ = observer;
    looking_ = counts_ != nullptr || observer_ != nullptr;
}

// Blocks written without counting are not entered again, nor counting ones once it ends.
void Core::setCounts(Counts *counts) {
    dropBlocks();
    counts_ = counts;
    if (counts_ != nullptr) {
        counts_->cover(codeBase_, codeSize_);
    }
    looking_ = counts_ != nullptr || observer_ != nullptr;
}

} // namespace armv6m
