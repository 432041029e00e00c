#pragma once

#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

#include <array>
#include <deque>
#include <functional>

namespace lpc810sim {

// State configurable timer, LPC81x size: six events, two states per counter, five match/capture
// registers, four inputs (CTIN_0..3) and four outputs (CTOUT_0..3), one interrupt (9).
//
// The SCT clock is the system clock (CLKMODE 0). A counter (L and H, or one 32-bit counter with
// UNIFY) ticks every PRE + 1 cycles while not halted, the first tick PRE + 1 cycles after it is
// started. Each tick evaluates the events of that counter against the value the counter held
// until then and acts on them in that same cycle: event flags, captures (of that value), outputs,
// the state, halt, stop and start; then the counter moves on. It counts up to its limit (an
// event of LIMIT, match 0 with AUTOLIMIT, or its maximum) and then to 0, or with BIDIR down to 0
// and up again. The match registers take their reload values as the counter turns at 0 (at the
// limit going to 0, or at 0 counting down), unless NORELOAD. A stopped counter ticks without
// counting: its I/O events occur, its matches do not.
//
// An input is sampled at a tick as its pad stood 2 cycles before with INSYNC (the synchroniser),
// 1 cycle before without; an edge is a difference from the sample of the counter's previous tick.
// An output condition sees the outputs as they stood before the tick, so an output's edge shows
// one tick after it changed.
//
// Only the ticks that can change something are scheduled: those at a match or limit value, after
// an edge of an input or an output, and every tick while a level condition holds.
class Sct : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x50004000;
    static constexpr unsigned kIrq = 9;
    static constexpr unsigned kEvents = 6, kRegs = 5, kInputs = 4, kOutputs = 4;
    // Output `n` went to `level` at `cycle`.
    using Output = std::function<void(unsigned n, bool level, uint64_t cycle)>;

    Sct(Scheduler &scheduler, Notes &notes, Output output);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    void setClocked(bool on) override;

    // The pad of CTIN_n went to `level` at `cycle`, now or a little before (not before the
    // last tick acted on, which it is taken as then).
    void setInput(unsigned n, bool level, uint64_t cycle);
    // An event on CTIN_n has its interrupt enabled and a counter that can evaluate it.
    bool interruptsOnInput(unsigned n) const;
    // Registers, the counters, the events' and outputs' histories.
    void state(StateIo &io);
    bool output(unsigned n) const { return (outputs_ >> n) & 1; }

    Line irq{false};

  private:
    // A few bits' levels with the cycles they changed at, back as far as a sample looks.
    struct History {
        std::deque<std::pair<uint64_t, uint32_t>> changes{{0, 0}};
        uint32_t at(uint64_t cycle) const; // as it stood after the changes at `cycle`
        void set(uint64_t cycle, uint32_t value);
        void state(StateIo &io);
    };
    struct Counter {
        bool halt = true, stop = false, down = false, bidir = false;
        unsigned pre = 0;
        uint32_t value = 0; // held since `base`
        uint64_t base = 0;  // the cycle of its last tick, or of its start
        uint32_t state = 0;
        uint64_t force = kNever; // the first tick at or after this cycle is evaluated
    };

    unsigned counters() const; // 1 unified, 2 split
    unsigned counterOf(unsigned event) const;
    uint32_t max() const; // of one counter
    uint32_t half(uint32_t word, unsigned c) const;
    uint32_t withHalf(uint32_t word, unsigned c, uint32_t value) const;
    uint32_t mask(uint32_t reg, unsigned c) const; // the L or H event mask of LIMIT, HALT...
    bool capture(unsigned reg, unsigned c) const;  // REGMODE
    uint32_t valueAt(const Counter &k, uint64_t cycle) const;
    void sync(uint64_t cycle); // the counters' quiet ticks up to `cycle` folded into their base
    uint32_t sample(unsigned event, uint64_t tick, uint64_t period) const;
    bool happens(unsigned event, uint32_t value, uint64_t tick) const;
    uint64_t nextTick(unsigned c) const;
    void reschedule();
    void tick(uint64_t cycle);
    void setOutputs(uint32_t value, uint64_t cycle);
    bool usesOutputs() const;
    bool halted(unsigned c, const char *what, uint32_t &conflag);
    bool peekWord(uint32_t offset, uint32_t &value);
    // `halves`: bit c for the counters whose half a halfword write reaches.
    bool writeWord(uint32_t offset, uint32_t value, unsigned halves);
    uint32_t matchWord(unsigned n) const;
    uint32_t reloadWord(unsigned n) const;
    void updateIrq();

    Scheduler &scheduler_;
    Notes &notes_;
    Output output_;
    Event tick_;

    uint32_t config_ = 0, limit_ = 0, haltMask_ = 0, stopMask_ = 0, startMask_ = 0;
    uint32_t regmode_ = 0, outputs_ = 0, dirctrl_ = 0, res_ = 0;
    uint32_t even_ = 0, evflag_ = 0, conen_ = 0, conflag_ = 0;
    std::array<uint32_t, kRegs> match_{}, reload_{}, cap_{}, capctrl_{};
    std::array<uint32_t, kEvents> evState_{}, evCtrl_{};
    std::array<uint32_t, kOutputs> outSet_{}, outClr_{};
    std::array<Counter, 2> counter_{};
    History inputs_, outputHistory_;
    bool clocked_ = false;
    uint64_t pausedAt_ = 0;
    uint64_t lastTick_ = 0; // the cycle of the last tick acted on
};

} // namespace lpc810sim
