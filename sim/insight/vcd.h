#pragma once

#include "simulator.h"
#include "vcd_body.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace lpc810sim {

// Records a run as a Value Change Dump, from the moment it is made: PIO0_0..PIO0_5 (each in a
// scope named after the function the switch matrix gave it last), USART0's TXD and RXD, the
// NVIC's pending state of every device interrupt that was enabled or pending, whether the
// core is asleep, the comparator's output once it was powered or changed, and as real-valued
// signals the voltage of each pin that was driven with a voltage or carried ACMP_I1 or ACMP_I2
// (from its last change before that on). Times are in nanoseconds, from the exact time of each
// edge; nothing depends on whether the core fast-forwards. It listens to the chip for good: no run
// may follow its end.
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
    static std::array<bool, VcdBody::kSignals> startingLevels(Simulator &sim);
    static std::array<float, VcdBody::kPads> startingVolts(Simulator &sim);
    bool analog(unsigned pin) const; // the pin is driven with a voltage or carries an input
    void voltsChanged(unsigned pin, double seconds);
    bool acmpDeclared() const { return acmpSeen_ || sim_.chip().acmp().powered(); }
    uint32_t declaredIrqs() const;
    std::string declarations(uint32_t declared) const;
    std::string dumpedLevels(uint32_t declared) const;

    Simulator &sim_;
    FILE *out_;
    // The changes go straight into the file behind room kept for the header when the file can
    // seek, else into a temporary file copied behind the header at the end.
    bool inPlace_;
    std::unique_ptr<FILE, int (*)(FILE *)> temporary_;
    const std::array<bool, VcdBody::kSignals> initial_;
    uint32_t everPending_;
    uint32_t analogPins_ = 0; // pins whose voltage is recorded, bit n for PIO0_n
    std::array<std::pair<double, double>, VcdBody::kPads> lastVolts_{}; // seconds, volts before
    bool acmpSeen_;
    const std::array<float, VcdBody::kPads> startVolts_;
    VcdBody body_;
};

} // namespace lpc810sim
