/*
 * Simulates a wake-up timer without an event per tick: the counter works out its value from the
 * clock rates when asked, and a single event is kept at the cycle it reaches 0. Whatever changes
 * the count or a rate must therefore end in schedule().
 */
#include "wkt.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kCtrl = 0x00, kCount = 0x0C;
constexpr uint32_t kClkSel = 1u << 0, kAlarmFlag = 1u << 1, kClearCtr = 1u << 2;

constexpr Register kRegisters[] = {
    {kCtrl, "CTRL"},
    {kCount, "COUNT", kUnstable},
};
} // namespace

Wkt::Wkt(Scheduler &scheduler)
    : Peripheral("WKT", kRegisters), scheduler_(scheduler),
      alarm_(scheduler, [this](uint64_t) { alarm(); }) {}

void Wkt::reset() {
    ctrl_ = 0;
    // A fresh counter has no rates, so setClocks() supplies the remembered ones; ctrl_ is cleared
    // before that because CLKSEL picks between them.
    counter_ = DownCounter{};
    setClocks(ircHz_, lowPowerHz_, coreHz_);
    alarm_.cancel();
    irq.set(false, double(scheduler_.now()));
}

void Wkt::setClocks(double ircDividedHz, double lowPowerHz, uint32_t coreHz) {
    ircHz_ = ircDividedHz;
    lowPowerHz_ = lowPowerHz;
    coreHz_ = coreHz;
    counter_.setRates(ctrl_ & kClkSel ? lowPowerHz_ : ircHz_, coreHz_, scheduler_.now());
    schedule();
}

void Wkt::schedule() {
    // A counter at 0 is stopped, not due, so clearing it or loading 0 raises no alarm.
    uint64_t cycle = counter_.value(scheduler_.now()) == 0 ? kNever : counter_.cycleAt(0);
    if (cycle == kNever)
        alarm_.cancel();
    else
        alarm_.schedule(cycle);
}

void Wkt::alarm() {
    counter_.stop(scheduler_.now());
    ctrl_ |= kAlarmFlag;
    irq.set(true, double(scheduler_.now()));
}

bool Wkt::read(uint32_t offset, unsigned, uint32_t &value) {
    if (offset == kCtrl)
        value = ctrl_;
    else if (offset == kCount)
        value = counter_.value(scheduler_.now());
    else
        return false;
    return true;
}

bool Wkt::write(uint32_t offset, unsigned, uint32_t value) {
    uint64_t now = scheduler_.now();
    if (offset == kCtrl) {
        if (value & kAlarmFlag)
            ctrl_ &= ~kAlarmFlag;
        ctrl_ = (ctrl_ & ~kClkSel) | (value & kClkSel);
        // CLEARCTR is acted on but not stored. The load precedes setClocks(), whose rescheduling
        // then cancels the pending alarm.
        if (value & kClearCtr)
            counter_.load(0, now);
        setClocks(ircHz_, lowPowerHz_, coreHz_);
        irq.set(ctrl_ & kAlarmFlag, double(now));
        return true;
    }
    if (offset != kCount)
        return false;
    counter_.load(value, now);
    schedule();
    return true;
}

} // namespace lpc810sim
