#pragma once

#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

#include <array>
#include <deque>
#include <functional>

namespace lpc810sim {

// Pin interrupts and pattern match. Eight inputs, each the pin that SYSCON PINTSELn names, after
// IOCON's inversion. In pin-interrupt mode each input raises its own interrupt (24 + n) on the
// enabled edges (RISE and FALL keep them until cleared) or while at its active level. In
// pattern-match mode eight slices, each looking at one input, are ANDed into product terms
// ending at PROD_ENDPTS (slice 7 always ends one); interrupt n follows the term that ends at
// slice n, and RXEV, if enabled, signals the core each time the OR of the terms becomes true.
// A pad's change reaches the block through a synchroniser on the system clock, kSyncCycles
// later; without its clock (the GPIO gate closed, or the system clock stopped in deep-sleep
// and power-down, where the wake-up logic sees edges asynchronously) it reaches it at once.
class Pint : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0xA0004000;
    static constexpr unsigned kIrq0 = 24, kChannels = 8;
    // Model choice: two flip-flops, as input synchronisers are usually built.
    static constexpr uint64_t kSyncCycles = 2;

    Pint(Scheduler &scheduler, Notes &notes, std::function<void()> rxev);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    void setClocked(bool on) override;

    // The pads' input levels (bit n for PIO0_n) and the pin each input selects. With `edges`
    // false (a new selection, a reset) the block takes the pads as they are now and a change
    // of level is not an edge; otherwise the change passes the synchroniser.
    void setInputs(uint32_t pads, const std::array<unsigned, kChannels> &select, bool edges);
    // The interrupts (bit n for 24 + n) that a change of the pads in `pads` could request as the
    // block is set up (its pin selection the last setInputs() gave), and in `rxev` whether it
    // could signal RXEV.
    uint32_t reachedFrom(uint32_t pads, bool &rxev) const;

    std::array<Line, kChannels> irq{Line{false}, Line{false}, Line{false}, Line{false},
                                    Line{false}, Line{false}, Line{false}, Line{false}};

    void state(StateIo &io) {
        io.section("pint");
        io(sync_, passing_, clocked_, select_, levels_, isel_, ienr_, ienf_, rise_, fall_);
        io(pmctrl_, pmsrc_, pmcfg_, sliceRise_, sliceFall_, pmat_, requests_, irq);
    }

  private:
    void take(uint32_t pads, bool edges); // the synchronised pads
    void synchronised(uint64_t cycle);
    uint32_t pinRequests() const;
    uint32_t matches(uint32_t rising, uint32_t falling) const; // product terms, bit = end slice
    // Slice `s` ends a product term: PROD_ENDPTS says so, and slice 7 always does.
    bool endsTerm(unsigned s) const { return s == kChannels - 1 || ((pmcfg_ >> s) & 1); }
    void evaluate(uint32_t rising = 0, uint32_t falling = 0);

    Scheduler &scheduler_;
    Notes &notes_;
    std::function<void()> rxev_;
    Event sync_;
    struct Passing { // pads on their way through
        uint64_t due;
        uint32_t pads;
        void state(StateIo &io) { io(due, pads); }
    };
    std::deque<Passing> passing_;
    bool clocked_ = false;
    std::array<unsigned, kChannels> select_{};
    uint32_t levels_ = 0; // of the eight inputs
    uint32_t isel_ = 0, ienr_ = 0, ienf_ = 0, rise_ = 0, fall_ = 0;
    uint32_t pmctrl_ = 0, pmsrc_ = 0, pmcfg_ = 0;
    uint32_t sliceRise_ = 0, sliceFall_ = 0; // sticky edges seen by each slice
    uint32_t pmat_ = 0, requests_ = 0;       // PMAT, IST
};

} // namespace lpc810sim
