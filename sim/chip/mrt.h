#pragma once

#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

#include <array>

namespace lpc810sim {

// Multi-Rate Timer: four 31-bit down-counters on the system clock, each in repeat, one-shot or
// one-shot bus-stall mode, with interrupt flags that share interrupt 10. A channel loaded with
// IVALUE counts IVALUE-1 down to 0 and ends its interval IVALUE cycles after the load. In
// bus-stall mode the write of INTVAL holds the bus until the interval has ended.
class Mrt : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40004000;
    static constexpr unsigned kIrq = 10;
    static constexpr unsigned kChannels = 4;

    Mrt(Scheduler &scheduler, Notes &notes);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    // The counters stand while SYSAHBCLKCTRL has the MRT clock off.
    void setClocked(bool on) override;
    uint64_t writeStall() const override { return stall_; }

    Line irq{false};

    void state(StateIo &io) {
        io.section("mrt");
        io(channels_, clocked_, stall_, irq);
    }

  private:
    struct Channel {
        explicit Channel(Scheduler &s, std::function<void(uint64_t)> f) : end(s, std::move(f)) {}
        Event end; // end of the running interval
        uint32_t intval = 0;
        uint32_t ctrl = 0;
        bool flag = false;
        bool stopAtEnd = false; // IVALUE 0 written without LOAD: stop when the interval ends
        uint64_t start = 0;     // cycle at which the running interval was loaded
        uint32_t length = 0;    // its length in cycles
        bool paused = false;    // running, but the clock is off
        uint64_t remaining = 0; // cycles left in the interval when the clock went off
        bool running() const { return end.pending(); }
        void state(StateIo &io) {
            io(end, intval, ctrl, flag, stopAtEnd, start, length, paused, remaining);
        }
    };

    unsigned idleChannel() const;
    void load(Channel &c, uint64_t cycle);
    void intervalEnd(unsigned n, uint64_t cycle);
    void updateIrq();

    Scheduler &scheduler_;
    Notes &notes_;
    std::array<Channel, kChannels> channels_;
    bool clocked_ = false;
    uint64_t stall_ = 0; // of the last write
};

} // namespace lpc810sim
