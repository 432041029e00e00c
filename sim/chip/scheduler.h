#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace lpc810sim {

// Time is counted in core clock cycles. While the core runs, "now" is the cycle at the start of
// the instruction that makes the current bus access; between runs it is the time of the event
// being fired or the time the chip was advanced to.
class CycleSource {
  public:
    virtual ~CycleSource() = default;
    virtual uint64_t cycles() const = 0;
    // The core must stop at the first instruction boundary at or after `cycle`.
    virtual void limitRun(uint64_t cycle) = 0;
};

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

class Scheduler;

// One pending action of a peripheral. It is owned by the peripheral and is either idle or due at
// one cycle.
class Event {
  public:
    explicit Event(Scheduler &scheduler, std::function<void(uint64_t)> action);
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    void schedule(uint64_t cycle);
    void cancel();
    bool pending() const { return due_ != kNever; }
    uint64_t due() const { return due_; }
    // Its due cycle; loading schedules or cancels it.
    void state(StateIo &io);

  private:
    friend class Scheduler;
    static constexpr size_t kIdle = ~size_t(0);
    Scheduler &scheduler_;
    std::function<void(uint64_t)> action_;
    uint64_t due_ = kNever;
    unsigned order_;      // events due at the same cycle fire in the order they were made
    size_t slot_ = kIdle; // its place among the scheduler's pending events
};

// The one clock of the chip's events. Only pending events are looked at, and a handful are
// pending at a time, so a linear scan of them is the cheapest queue; a block that waits for
// nothing costs nothing.
class Scheduler {
  public:
    uint64_t now() const { return running_ ? core_->cycles() : now_; }

    // While the core runs (between beginRun and endRun), now() follows its cycle counter.
    void attach(CycleSource &core) { core_ = &core; }
    void beginRun() { running_ = core_ != nullptr; }
    void endRun() { running_ = false; }

    // The core stops at the end of the current instruction, so that the chip can act.
    void stopRun() {
        if (running_)
            core_->limitRun(core_->cycles());
    }

    uint64_t nextDue() const;
    // Fires every event due at or before `cycle`, in order of time, then sets now() to `cycle`.
    // true if any event fired.
    bool advanceTo(uint64_t cycle);
    // Between runs: the time; the events are their owners' state.
    void state(StateIo &io) { io(now_); }

  private:
    friend class Event;
    unsigned add() { return events_++; }
    void scheduled(Event *event);
    void remove(Event *event);

    unsigned events_ = 0;
    std::vector<Event *> pending_;
    CycleSource *core_ = nullptr;
    bool running_ = false;
    uint64_t now_ = 0;
};

} // namespace lpc810sim
