#pragma once

#include "timebase.h"

#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lpc810sim {

// The changes of a Value Change Dump, behind its header. The simulation notes each change with
// its time as it has it and goes on; a thread of the body's own works out the time in
// nanoseconds, keeps what changed, puts it in order of time and writes it as text.
class VcdBody {
  public:
    // Signals by index: the six pins, TXD, RXD, asleep, device interrupt k at kIrqs + k, the
    // comparator's output; then the real-valued ones, pin n's voltage at kVolts + n.
    static constexpr unsigned kTxd = 6, kRxd = 7, kAsleep = 8, kIrqs = 9, kAcmp = kIrqs + 32,
                              kSignals = kAcmp + 1, kVolts = kSignals, kPads = 6;
    // Identifier codes: printable characters from '!', one per signal.
    static char code(unsigned signal) { return char('!' + signal); }
    static uint64_t nanoseconds(double seconds) { return uint64_t(seconds * 1e9 + 0.5); }

    // From every signal's level and the clock's mapping as they are now.
    VcdBody(FILE *out, const std::array<bool, kSignals> &levels, const Timebase::Mapping &time);
    VcdBody(const VcdBody &) = delete;
    VcdBody &operator=(const VcdBody &) = delete;
    ~VcdBody();

    // A pin's level at a time in seconds, a line's at a fractional cycle, the NVIC's pending
    // interrupts and the sleep state at a cycle. Edges may come up to a millisecond late;
    // changes at the same time keep the order they came in.
    void pin(unsigned signal, bool level, double seconds) {
        note({std::bit_cast<uint64_t>(seconds), 0, Kind::seconds, uint8_t(signal), level});
    }
    void line(unsigned signal, bool level, double cycle) {
        note({std::bit_cast<uint64_t>(cycle), 0, Kind::cycle, uint8_t(signal), level});
    }
    void nvicOrSleep(uint64_t cycle, uint32_t pending, bool asleep) {
        note({cycle, pending, Kind::nvic, kAsleep, asleep});
    }
    // A pin's voltage from a time in seconds on (kept to a float's precision, a microvolt).
    void volts(unsigned pin, double volts, double seconds) {
        note({std::bit_cast<uint64_t>(seconds), std::bit_cast<uint32_t>(float(volts)), Kind::volts,
              uint8_t(kVolts + pin), false});
    }
    // Cycles map to seconds this way from the next note on.
    void timebase(const Timebase::Mapping &time);

    // Writes every change and stops the thread; the time of the last change, 0 if none.
    uint64_t finish();

  private:
    enum class Kind : uint8_t { seconds, cycle, nvic, volts };
    struct Note {
        uint64_t when;    // the bits of a double for seconds and cycle
        uint32_t pending; // the bits of a float for volts
        Kind kind;
        uint8_t signal;
        bool level;
    };
    static constexpr size_t kBatch = 8192;
    struct Batch {
        std::vector<Note> notes = std::vector<Note>(kBatch); // filled up to `count`
        size_t count = 0;
        std::vector<std::pair<size_t, Timebase::Mapping>> mappings; // before the note at
    };
    struct Change {
        uint64_t ns;
        uint8_t signal;
        bool level;
        float volts; // of a real-valued signal
    };

    void note(const Note &n) {
        if (batch_.count == batch_.notes.size())
            handOff();
        batch_.notes[batch_.count++] = n;
    }
    void handOff();

    // The thread.
    void write();
    void take(const Note &n);
    void set(unsigned signal, bool level, uint64_t ns);
    void setVolts(unsigned signal, float volts, uint64_t ns);
    void queue(Change change);
    void insert(Change change);
    void settle(uint64_t beforeNs);

    FILE *out_;
    Batch batch_; // being filled by the simulation

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> full_; // for the thread, in order
    std::vector<Batch> spare_;
    bool done_ = false;

    // The thread's own from here on.
    std::array<bool, kSignals> levels_;
    uint32_t pending_ = 0;
    Timebase::Mapping time_;
    uint64_t nvicCycle_ = UINT64_MAX, nvicNs_ = 0; // of the last NVIC note
    // A ring of a power of two entries from head_ on, in order of time; it grows when a burst of
    // changes fills it.
    std::vector<Change> window_ = std::vector<Change>(1024);
    size_t head_ = 0, queued_ = 0;
    uint64_t latestNs_ = 0, bodyNs_ = 0;
    // On its way to the file, in few and large writes.
    std::vector<char> text_ = std::vector<char>(1 << 20);
    size_t used_ = 0;

    std::thread thread_;
};

} // namespace lpc810sim
