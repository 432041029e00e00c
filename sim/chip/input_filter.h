#pragma once

#include "iocon.h"
#include "scheduler.h"
#include "syscon.h"

#include <array>
#include <functional>

namespace lpc810sim {

// The digital input path of the six pads, as the GPIO port, the pin interrupts and the USART
// receivers see it: IOCON's filter, then its inversion. With S_MODE n (1 to 3) a change of a pad
// gets through once the new level has held for n periods of the filter clock (the main clock
// divided by the IOCONCLKDIV register that CLK_DIV names); a shorter pulse is lost. The delay is
// taken as exactly n periods from the change, not aligned to the filter clock's edges. Without a
// filter clock (its divider 0) a filtered input keeps its level.
class InputFilter {
  public:
    InputFilter(Scheduler &scheduler, const Iocon &iocon, const Syscon &syscon, Notes &notes,
                std::function<void()> changed);

    // The pads' levels (bit n for PIO0_n) or the configuration changed, now.
    void update(uint32_t pads);
    // Filter state gone: the inputs take the pads as they are.
    void reset(uint32_t pads);
    uint32_t inputs() const;
    bool input(unsigned pin) const { return (inputs() >> pin) & 1; }

    void state(StateIo &io) {
        io.section("input filter");
        io(event_, due_, pads_, filtered_, reported_);
    }

  private:
    uint64_t delay(unsigned pin) const; // in core cycles; 0 unfiltered, kNever without a clock
    void expire(uint64_t cycle);
    void schedule();
    void notify();

    Scheduler &scheduler_;
    const Iocon &iocon_;
    const Syscon &syscon_;
    Notes &notes_;
    std::function<void()> changed_;
    Event event_;
    std::array<uint64_t, Iocon::kPins> due_{};
    uint32_t pads_ = 0, filtered_ = 0, reported_ = 0;
};

} // namespace lpc810sim
