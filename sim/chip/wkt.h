#pragma once

#include "down_counter.h"
#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

namespace lpc810sim {

// Self-wake-up timer: a 32-bit down-counter on the IRC divided to 750 kHz or on the 10 kHz
// low-power oscillator. Loading COUNT starts it; at 0 it stops and raises the alarm flag, which
// is its interrupt and its wake-up request.
class Wkt : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40008000;
    static constexpr unsigned kIrq = 15;
    static constexpr double kIrcDividedHz = 750000;

    explicit Wkt(Scheduler &scheduler);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    // The two clocks it may count on (0 where one stands) and the core clock, from now on.
    void setClocks(double ircDividedHz, double lowPowerHz, uint32_t coreHz);

    Line irq{false};

    void state(StateIo &io) {
        io.section("wkt");
        io(alarm_, counter_, ctrl_, ircHz_, lowPowerHz_, coreHz_, irq);
    }

  private:
    void schedule();
    void alarm();

    Scheduler &scheduler_;
    Event alarm_;
    DownCounter counter_;
    uint32_t ctrl_ = 0;
    double ircHz_ = 0, lowPowerHz_ = 0;
    uint32_t coreHz_ = 0;
};

} // namespace lpc810sim
