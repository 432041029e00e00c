#pragma once

#include "down_counter.h"
#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

#include <functional>

namespace lpc810sim {

// Windowed watchdog: a 24-bit down-counter on the watchdog oscillator behind a fixed divide by
// 4. Once enabled it starts with the first feed (0xAA then 0x55 to FEED), which reloads it from
// TC. It raises the warning flag (interrupt 12) as it reaches WARNINT and times out as it
// reaches 0; the time-out, a feed outside the window, a broken feed sequence and, in protect
// mode, a change of TC too early set WDTOF and, with WDRESET, reset the chip. WDEN, WDRESET,
// WDPROTECT and LOCK once set stay set until a reset.
class Wwdt : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40000000;
    static constexpr unsigned kIrq = 12;
    static constexpr unsigned kPrescale = 4;

    struct Hooks {
        std::function<void()> reset;       // a time-out or an error with WDRESET set
        std::function<void(bool)> lockOsc; // MOD.LOCK: the oscillator may not power down
    };

    Wwdt(Scheduler &scheduler, Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    // Everything but WDTOF, which tells the restarted firmware that the watchdog caused it.
    void reset() override;
    // Before a power-on reset: WDTOF goes too.
    void powerOn() { mod_ = 0; }

    // The watchdog oscillator's output (0 while it is off) and the core clock, from now on.
    void setClocks(double oscHz, uint32_t coreHz);

    Line irq{false};

    void state(StateIo &io) {
        io.section("wwdt");
        io(warning_, timeOut_, counter_, mod_, tc_, warnint_, window_, running_, feedArmed_);
        io(oscHz_, coreHz_, irq);
    }

  private:
    void feed();
    void error(); // sets WDTOF, resets the chip with WDRESET
    void schedule();
    void warning();
    void timeOut();
    uint32_t tv() const;

    Scheduler &scheduler_;
    Hooks hooks_;
    Event warning_, timeOut_;
    DownCounter counter_;
    uint32_t mod_ = 0, tc_ = 0, warnint_ = 0, window_ = 0;
    bool running_ = false;   // enabled and fed once
    bool feedArmed_ = false; // 0xAA written, 0x55 expected next
    double oscHz_ = 0;
    uint32_t coreHz_ = 0;
};

} // namespace lpc810sim
