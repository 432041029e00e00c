/*
 * Works out the levels the chip's blocks see at their inputs, holding each pad change back until
 * it has lasted the pin's filter delay. update() compares the pads with filtered_ and either
 * passes a difference at once or notes its due cycle. One event, set by schedule() to the earliest
 * due cycle, brings control to expire(), which lets the change through. Both paths end in
 * notify(), so changed_ is called once for however many pins moved together.
 */
#include "input_filter.h"

#include <cmath>

namespace lpc810sim {

InputFilter::InputFilter(Scheduler &scheduler, const Iocon &iocon, const Syscon &syscon,
                         Notes &notes, std::function<void()> changed)
    : scheduler_(scheduler), iocon_(iocon), syscon_(syscon), notes_(notes),
      changed_(std::move(changed)), event_(scheduler, [this](uint64_t c) { expire(c); }) {
    due_.fill(kNever);
}

uint32_t InputFilter::inputs() const {
    uint32_t inverted = 0;
    for (unsigned pin = 0; pin < Iocon::kPins; ++pin)
        inverted |= uint32_t(iocon_.inverted(pin)) << pin;
    return filtered_ ^ inverted;
}

void InputFilter::reset(uint32_t pads) {
    pads_ = filtered_ = pads;
    // Taking the new inputs as already reported keeps reset() from calling changed_.
    reported_ = inputs();
    due_.fill(kNever);
    event_.cancel();
}

uint64_t InputFilter::delay(unsigned pin) const {
    unsigned periods = iocon_.filterPeriods(pin);
    if (periods == 0)
        return 0;
    unsigned clock = iocon_.filterClock(pin);
    uint32_t div = clock < 7 ? syscon_.filterDivider(clock) : 0;
    if (div == 0) {
        notes_.once("PIO0_" + std::to_string(pin) +
                    " is filtered without a filter clock (IOCONCLKDIV 0 or CLK_DIV 7): its "
                    "input keeps its level");
        return kNever;
    }
    // One main clock cycle is 1 / SYSAHBCLKDIV core cycles.
    return uint64_t(std::ceil(double(periods) * div / syscon_.ahbDivider()));
}

// A pad back at its filtered level before its time is up was a pulse too short to pass.
void InputFilter::update(uint32_t pads) {
    pads_ = pads;
    uint64_t now = scheduler_.now();
    for (unsigned pin = 0; pin < Iocon::kPins; ++pin) {
        uint32_t bit = 1u << pin;
        if (((pads_ ^ filtered_) & bit) == 0) {
            due_[pin] = kNever;
            continue;
        }
        // A change already waiting keeps its first due cycle; a further update() must not start
        // its wait again.
        if (due_[pin] != kNever)
            continue;
        uint64_t d = delay(pin);
        if (d == 0)
            filtered_ ^= bit;
        else if (d != kNever)
            due_[pin] = now + d;
    }
    schedule();
    notify();
}

// An inversion switched on or off changes an input as much as a pad does.
void InputFilter::notify() {
    uint32_t now = inputs();
    if (now == reported_)
        return;
    reported_ = now;
    changed_();
}

void InputFilter::expire(uint64_t cycle) {
    for (unsigned pin = 0; pin < Iocon::kPins; ++pin)
        if (due_[pin] <= cycle) {
            filtered_ = (filtered_ & ~(1u << pin)) | (pads_ & (1u << pin));
            due_[pin] = kNever;
        }
    schedule();
    notify();
}

void InputFilter::schedule() {
    uint64_t next = kNever;
    for (uint64_t d : due_)
        next = d < next ? d : next;
    if (next == kNever)
        event_.cancel();
    else
        event_.schedule(next);
}

} // namespace lpc810sim
