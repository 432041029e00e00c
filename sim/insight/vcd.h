#pragma once

#include "simulator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lpc810sim {

// Records a run as a Value Change Dump, from the moment it is made: PIO0_0..PIO0_5 (each in a
// scope named after the function the switch matrix gave it last), USART0's TXD and RXD, the
// NVIC's pending state of every device interrupt that was enabled or pending, and whether the
// core is asleep. Times are in nanoseconds, from the exact time of each edge; nothing depends on
// whether the core fast-forwards. It listens to the chip for good: no run may follow its end.
class VcdWriter {
  public:
    VcdWriter(Simulator &sim, FILE *out);
    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;
    ~VcdWriter();

    // Writes the file: the declarations, the levels at the start and every change. Once, at the
    // end of the run.
    void finish();

  private:
    // Signals by index: the six pins, TXD, RXD, asleep, then device interrupt k at kIrqs + k.
    static constexpr unsigned kTxd = 6, kRxd = 7, kAsleep = 8, kIrqs = 9, kSignals = kIrqs + 32;
    struct Change {
        uint64_t ns;
        uint8_t signal, level;
    };

    void set(unsigned signal, bool level, uint64_t ns);
    void insert(Change change);
    void settle(uint64_t beforeNs);
    void nvicOrSleep(uint64_t cycle);

    uint32_t declaredIrqs() const;
    std::string declarations(uint32_t declared) const;
    std::string startingLevels(uint32_t declared) const;

    Simulator &sim_;
    FILE *out_;
    // Where the changes go as they settle: straight into the file behind room kept for the
    // header when the file can seek, else a temporary file copied behind the header at the end.
    FILE *body_;
    bool inPlace_;
    bool levels_[kSignals] = {};
    bool initial_[kSignals] = {};
    uint32_t pending_ = 0, everPending_ = 0;
    uint64_t nvicCycle_ = UINT64_MAX, nvicNs_ = 0; // the last NVIC or sleep change
    uint64_t latestNs_ = 0;
    uint64_t bodyNs_ = 0; // the time of the body's last change
    // Edges come from blocks that report them up to a cycle late; a short window puts them back
    // in order of time, changes at the same time in the order they were made. A ring of a power
    // of two entries, from head_ on; it grows when a burst of changes fills it.
    std::vector<Change> window_ = std::vector<Change>(1024);
    size_t head_ = 0, queued_ = 0;
    char text_[1 << 16]; // of the body, on its way to the file
    size_t used_ = 0;
};

} // namespace lpc810sim
