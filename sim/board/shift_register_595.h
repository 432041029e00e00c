#pragma once

// The 74HC595, an 8-bit serial-in shift register with an output latch, from its public data
// sheet (74HC595; 74HCT595, NXP). Typical delays at VCC = 4.5 V, CL = 50 pF, the nearest the
// data sheet lists to a 3.3 V board; they matter here for the order of events, not their size:
//   SRCLK (SHCP) to QH' (Q7S)          19 ns
//   RCLK (STCP) to QA..QH (Qn)         20 ns
//   /SRCLR (MR) low to QH' low         17 ns
//   /OE low to QA..QH on (ten)         17 ns
//   /OE high to QA..QH off (tdis)      15 ns
// SER shifts in at QA on SRCLK's rising edge, QH goes out at QH'; RCLK's rising edge copies the
// shift register to the outputs; /OE high turns QA..QH off (high impedance), not QH'; /SRCLR low
// clears the shift register (not the outputs) and holds it clear. It lives as long as its nets.

#include "clock.h"
#include "net.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace lpc810board {

class ShiftRegister595 {
  public:
    static constexpr double kShiftToQhPrimeSeconds = 19e-9, kLatchToOutputsSeconds = 20e-9,
                            kClearToQhPrimeSeconds = 17e-9, kEnableSeconds = 17e-9,
                            kDisableSeconds = 15e-9;

    struct Nets {
        Net &ser, &srclk, &rclk;
        Net *oe = nullptr;    // none: tied low, the outputs always on
        Net *srclr = nullptr; // none: tied high
        Net *qhPrime = nullptr;
        std::array<Net *, 8> q{}; // QA..QH, each optional
    };
    // Holds the outputs a page shows: bit 0 QA .. bit 7 QH, as latched, and whether /OE lets
    // them out.
    struct Outputs {
        uint8_t latched;
        bool enabled;
    };

    // The registers start clear. RCLK wired to SRCLK latches before it shifts, so the outputs
    // follow one clock behind, as the data sheet says.
    ShiftRegister595(const Nets &nets, Clock &clock);
    ShiftRegister595(const ShiftRegister595 &) = delete;
    ShiftRegister595 &operator=(const ShiftRegister595 &) = delete;

    Outputs outputs() const { return {latched_, enabled_}; }
    uint8_t shiftRegister() const { return shift_; }
    // The registers and the pins' changes still on their way.
    void state(lpc810sim::StateIo &io);

  private:
    // The pins follow the registers as they stand when a propagation delay after a change ends;
    // pins not wired ask for no time.
    void qhPrimeAt(double seconds);
    void outputsAt(double seconds);
    void driveQhPrime(double seconds);
    void driveOutputs(double seconds);
    // A pin change due: QH' or the outputs.
    struct Due {
        Clock::Pending at;
        bool outputs;
        void state(lpc810sim::StateIo &io) { io(at, outputs); }
    };
    void arm(double seconds, bool outputs);
    std::function<void()> action(double seconds, bool outputs);

    Net &ser_;
    Clock &clock_;
    Net::Driver *qhPrime_ = nullptr;
    std::array<Net::Driver *, 8> q_{};
    bool anyQ_ = false;
    uint8_t shift_ = 0, latched_ = 0;
    bool clearing_ = false, enabled_ = true;
    std::vector<Due> due_; // in the order asked for
};

} // namespace lpc810board
