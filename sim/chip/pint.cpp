/*
 * Turns pad levels into pin interrupt requests, either per input by edge or level, or through the
 * pattern match engine. setInputs() queues the pads for the synchroniser, synchronised() releases
 * them when due, and take() maps them to the selected inputs and latches their edges. evaluate()
 * then recomputes the requests, sets the interrupt lines and may call rxev_. Register writes end
 * in evaluate() too, so a new setting acts on the levels and edges already held.
 */
#include "pint.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kIsel = 0x00, kIenr = 0x04, kSienr = 0x08, kCienr = 0x0C, kIenf = 0x10,
                   kSienf = 0x14, kCienf = 0x18, kRise = 0x1C, kFall = 0x20, kIst = 0x24,
                   kPmctrl = 0x28, kPmsrc = 0x2C, kPmcfg = 0x30;
constexpr uint32_t kSelPmatch = 1u << 0, kEnaRxev = 1u << 1, kMask = 0xFF;

// Slice configurations (PMCFG CFGn).
enum Slice : uint32_t {
    // The order is the register's encoding, from kOne as 0 to kEdgeEvent as 7, and matches()
    // compares the raw field with it, so the entries must not be rearranged.
    kOne,
    kRisingSticky,
    kFallingSticky,
    kEitherSticky,
    kHigh,
    kLow,
    kZero,
    kEdgeEvent,
};

constexpr Register kRegisters[] = {
    {kIsel, "ISEL"},     {kIenr, "IENR"},   {kSienr, "SIENR"}, {kCienr, "CIENR"}, {kIenf, "IENF"},
    {kSienf, "SIENF"},   {kCienf, "CIENF"}, {kRise, "RISE"},   {kFall, "FALL"},   {kIst, "IST"},
    {kPmctrl, "PMCTRL"}, {kPmsrc, "PMSRC"}, {kPmcfg, "PMCFG"},
};

uint32_t field3(uint32_t reg, unsigned slice) {
    // Each slice has three bits from bit 8 up: slice 2 uses bits 14 to 16.
    return (reg >> (8 + 3 * slice)) & 7;
}
} // namespace

Pint::Pint(Scheduler &scheduler, Notes &notes, std::function<void()> rxev)
    : Peripheral("PINT", kRegisters), scheduler_(scheduler), notes_(notes), rxev_(std::move(rxev)),
      sync_(scheduler, [this](uint64_t cycle) { synchronised(cycle); }) {}

// The synchroniser starts afresh with the pads as they are.
void Pint::reset() {
    isel_ = ienr_ = ienf_ = rise_ = fall_ = 0;
    pmctrl_ = pmsrc_ = pmcfg_ = 0;
    sliceRise_ = sliceFall_ = 0;
    if (!passing_.empty()) {
        // The newest entry holds the present pads, so the older ones can be dropped. Taking it
        // without edges leaves nothing latched by the reset.
        take(passing_.back().pads, false);
        passing_.clear();
        sync_.cancel();
    }
    evaluate();
}

// What is in the synchroniser as its clock stops gets through at once.
void Pint::setClocked(bool on) {
    clocked_ = on;
    // With kNever as the cycle, every queued entry counts as due and the queue empties, its edges
    // still being latched.
    if (!on)
        synchronised(kNever);
}

void Pint::setInputs(uint32_t pads, const std::array<unsigned, kChannels> &select, bool edges) {
    select_ = select;
    // Without edges the levels are simply adopted, and the queue must go too, or older pads would
    // later overwrite them. With the clock off the pads skip the delay, but their edges still
    // count.
    if (!edges || !clocked_) {
        if (!edges) {
            passing_.clear();
            sync_.cancel();
        }
        take(pads, edges);
        return;
    }
    // Every entry waits the same number of cycles, so the queue stays in order of due cycle and
    // one event for its front is enough.
    passing_.push_back(Passing{scheduler_.now() + kSyncCycles, pads});
    if (!sync_.pending())
        sync_.schedule(passing_.front().due);
}

void Pint::synchronised(uint64_t cycle) {
    while (!passing_.empty() && passing_.front().due <= cycle) {
        // The entry is copied and removed before take(), which can call out through the interrupt
        // lines and rxev_.
        uint32_t pads = passing_.front().pads;
        passing_.pop_front();
        take(pads, true);
    }
    if (passing_.empty())
        sync_.cancel();
    else
        sync_.schedule(passing_.front().due);
}

void Pint::take(uint32_t pads, bool edges) {
    uint32_t levels = 0;
    for (unsigned n = 0; n < kChannels; ++n) {
        if (select_[n] >= 6)
            notes_.once("PINTSEL" + std::to_string(n) + " selects PIO0_" +
                        std::to_string(select_[n]) + ", which the LPC810 does not have: reads 0");
        else
            levels |= ((pads >> select_[n]) & 1) << n;
    }
    // Levels going from binary 01 to 10 give rising 10 and falling 01.
    uint32_t rising = edges ? levels & ~levels_ : 0, falling = edges ? levels_ & ~levels : 0;
    bool changed = levels != levels_;
    levels_ = levels;
    if (rising == 0 && falling == 0) {
        // Levels adopted without edges can still change a level request or a pattern match.
        if (changed)
            evaluate();
        return;
    }
    rise_ |= rising;
    fall_ |= falling;
    // Slices latch the edges of their source input apart from rise_ and fall_, so clearing RISE or
    // FALL leaves the pattern match as it was.
    for (unsigned s = 0; s < kChannels; ++s) {
        uint32_t src = 1u << field3(pmsrc_, s);
        sliceRise_ |= (rising & src) ? 1u << s : 0;
        sliceFall_ |= (falling & src) ? 1u << s : 0;
    }
    evaluate(rising, falling);
    evaluate(); // an edge event lasts only for the instant of its edge
}

// An input with an enabled edge or level raises its own interrupt; with the pattern match on,
// every product term with a slice on a reached input may come true.
uint32_t Pint::reachedFrom(uint32_t pads, bool &rxev) const {
    // Here pads is a mask of pads that might change, not their levels; the answer depends on the
    // configuration alone.
    uint32_t inputs = 0;
    for (unsigned n = 0; n < kChannels; ++n)
        if (select_[n] < 32 && ((pads >> select_[n]) & 1))
            inputs |= 1u << n;
    rxev = false;
    // IENF enables falling edges on an edge input but holds the active level of a level input, so
    // it counts as an enable only where ISEL is 0.
    if (!(pmctrl_ & kSelPmatch))
        return inputs & (ienr_ | (ienf_ & ~isel_)) & kMask;
    uint32_t terms = 0;
    bool touched = false;
    for (unsigned s = 0; s < kChannels; ++s) {
        // Gathers over all slices of a term and is reported at the bit of its last slice: if
        // slices 0 to 2 form a term and slice 1 is reached, bit 2 is set.
        touched = touched || ((inputs >> field3(pmsrc_, s)) & 1);
        if (endsTerm(s)) {
            terms |= uint32_t(touched) << s;
            touched = false;
        }
    }
    rxev = terms != 0 && (pmctrl_ & kEnaRxev);
    return terms;
}

uint32_t Pint::pinRequests() const {
    // A level input requests while its level equals its IENF bit, so IENF 0 means active low.
    // Edges stay latched until cleared, so enabling one afterwards raises its request at once.
    uint32_t level = isel_ & ienr_ & ~(levels_ ^ ienf_);
    uint32_t edge = ~isel_ & ((rise_ & ienr_) | (fall_ & ienf_));
    return (level | edge) & kMask;
}

uint32_t Pint::matches(uint32_t rising, uint32_t falling) const {
    uint32_t result = 0;
    // A term is the AND of its slices and starts out true. If slices 0 and 1 form a term and both
    // hold, bit 1 of the result is set and bit 0 stays 0.
    bool term = true;
    for (unsigned s = 0; s < kChannels; ++s) {
        unsigned src = field3(pmsrc_, s);
        bool level = (levels_ >> src) & 1, up = (rising >> src) & 1, down = (falling >> src) & 1;
        bool stickyUp = (sliceRise_ >> s) & 1, stickyDown = (sliceFall_ >> s) & 1;
        bool value = false;
        switch (field3(pmcfg_, s)) {
        case kOne:
            value = true;
            break;
        case kRisingSticky:
            value = stickyUp;
            break;
        case kFallingSticky:
            value = stickyDown;
            break;
        case kEitherSticky:
            value = stickyUp || stickyDown;
            break;
        case kHigh:
            value = level;
            break;
        case kLow:
            value = !level;
            break;
        case kZero:
            break;
        default:
            value = up || down;
            break;
        }
        term = term && value;
        if (endsTerm(s)) {
            result |= uint32_t(term) << s;
            term = true;
        }
    }
    return result;
}

void Pint::evaluate(uint32_t rising, uint32_t falling) {
    // The old matches are kept to find the moment the engine goes from no match to some match. A
    // second term coming true while the first still holds calls rxev_ no further time.
    uint32_t before = pmat_;
    bool engine = pmctrl_ & kSelPmatch;
    pmat_ = engine ? matches(rising, falling) : 0; // PMAT reads 0 while the engine is off
    requests_ = engine ? pmat_ : pinRequests();
    double now = double(scheduler_.now());
    // A Line passes on only real changes, so setting every channel each time disturbs no one.
    for (unsigned n = 0; n < kChannels; ++n)
        irq[n].set((requests_ >> n) & 1, now);
    if ((pmctrl_ & kEnaRxev) && before == 0 && pmat_ != 0 && rxev_)
        rxev_();
}

bool Pint::read(uint32_t offset, unsigned, uint32_t &value) {
    switch (offset) {
    case kIsel:
        value = isel_;
        break;
    case kIenr:
        value = ienr_;
        break;
    case kIenf:
        value = ienf_;
        break;
    case kRise:
        value = rise_;
        break;
    case kFall:
        value = fall_;
        break;
    case kIst:
        value = requests_;
        break;
    case kPmctrl:
        // The matches sit from bit 24 up: a term ending at slice 3 shows as bit 27.
        value = (pmctrl_ & 3) | pmat_ << 24;
        break;
    case kPmsrc:
        value = pmsrc_;
        break;
    case kPmcfg:
        value = pmcfg_;
        break;
    case kSienr:
    case kCienr:
    case kSienf:
    case kCienf:
        value = 0; // write-only
        break;
    default:
        return false;
    }
    return true;
}

bool Pint::write(uint32_t offset, unsigned, uint32_t value) {
    // PMSRC keeps bits 8 and up, where field3() begins; PMCFG loses bit 7 alone; the other
    // registers keep their low eight bits.
    value &= offset == kPmsrc ? 0xFFFFFF00u : offset == kPmcfg ? 0xFFFFFF7Fu : kMask;
    switch (offset) {
    case kIsel:
        isel_ = value;
        break;
    case kIenr:
        ienr_ = value;
        break;
    case kSienr:
        // The set and clear registers act on the bits written as 1 and leave the rest: 0x10 on an
        // IENR of 0x0F gives 0x1F.
        ienr_ |= value;
        break;
    case kCienr:
        ienr_ &= ~value;
        break;
    case kIenf:
        ienf_ = value;
        break;
    case kSienf:
        ienf_ |= value;
        break;
    case kCienf:
        ienf_ &= ~value;
        break;
    case kRise:
        rise_ &= ~value;
        break;
    case kFall:
        fall_ &= ~value;
        break;
    case kIst: // edge inputs forget their edges, level inputs swap their active level
        rise_ &= ~(value & ~isel_);
        fall_ &= ~(value & ~isel_);
        ienf_ ^= value & isel_;
        break;
    case kPmctrl:
        pmctrl_ = value & 3;
        break;
    case kPmsrc: // a new source or configuration starts the slices' edge detection afresh
        pmsrc_ = value;
        sliceRise_ = sliceFall_ = 0;
        break;
    case kPmcfg:
        pmcfg_ = value;
        sliceRise_ = sliceFall_ = 0;
        break;
    default:
        return false;
    }
    // Runs before the write returns, so the interrupt lines already show the new setting, such as
    // a request withdrawn by clearing its edge.
    evaluate();
    return true;
}

} // namespace lpc810sim
