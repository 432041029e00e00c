#pragma once

#include "line.h"
#include "net.h"
#include "peripheral.h"
#include "scheduler.h"
#include "timebase.h"

#include <functional>
#include <vector>

namespace lpc810sim {

using lpc810board::Net;

// Analog comparator. Each input takes the voltage ladder, ACMP_I1 (PIO0_0), ACMP_I2 (PIO0_1) or
// the band-gap reference; the output is high while the + input is above the - input, with the
// hysteresis of CTRL HYS split evenly around the crossing. The pads' voltages are straight lines
// in time, so each crossing is worked out to its exact time: the output changes then (the pad of
// ACMP_O and the listeners hear that time), COMPSTAT and COMPEDGE in the first core cycle at or
// after it. COMPEDGE, the edges EDGESEL picks, is the interrupt request; it stays clear while
// EDGECLR is 1. Powered down (PDRUNCFG) the output is low and no edge is detected.
// Not modelled: the comparator's response time (the output follows at once), COMPSA's
// synchronisation (the output already changes on a cycle boundary), the ladder's settling.
class Acmp : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40024000;
    // IRQ 11 as the vector table of the user manual has it; some register description files
    // leave the comparator's interrupt out, an omission rather than another number.
    static constexpr unsigned kIrq = 11;
    // The band-gap reference's typical voltage (LPC81x data sheet, comparator characteristics).
    static constexpr double kBandgapVolts = 0.9;
    static constexpr unsigned kLadderSteps = 31;

    struct Hooks {
        // The net of ACMP_I1 (input 1) or ACMP_I2 (2); nullptr while PINENABLE0 leaves the
        // function off its pad. IOCON's descriptions call the two ACMP_I0 and ACMP_I1; the
        // switch matrix and COMP_VP_SEL/COMP_VM_SEL, whose codes 1 and 2 they are, say ACMP_I1
        // and ACMP_I2, and so does this model.
        std::function<const Net *(unsigned input)> pad;
        std::function<double()> vdd;
    };
    Acmp(Scheduler &scheduler, const Timebase &timebase, Notes &notes, Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    // PDRUNCFG's ACMP bit, from `seconds` on.
    void setPowered(bool on, double seconds);
    // A pad's voltage or the supply changed at `seconds`; the mapping of cycles to seconds
    // changed.
    void inputsChanged(double seconds) { evaluate(seconds); }
    void retime();
    // Registers, the output, its edge and the next crossing.
    void state(StateIo &io);
    // The comparator is powered and one of its inputs is ACMP_I1 (1) or ACMP_I2 (2): a change of
    // that pad's voltage may raise its interrupt.
    bool hears(unsigned input) const;
    bool output() const { return out_; }
    bool powered() const { return powered_; }
    // Each change of the output at its exact time.
    void onOutput(std::function<void(bool level, double seconds)> listener) {
        listeners_.push_back(std::move(listener));
    }

    Line irq{false};

  private:
    struct Ramp {
        double volts, slope;
    };
    Ramp input(unsigned select, double seconds) const;
    double hysteresis() const;
    void evaluate(double seconds, double slack = 0);
    void setOutput(bool level, double seconds, bool detect = true);

    Scheduler &scheduler_;
    const Timebase &timebase_;
    Notes &notes_;
    Hooks hooks_;
    Event crossing_;
    double crossingAt_ = -1; // the time of the next crossing, -1 for none
    uint32_t ctrl_ = 0, lad_ = 0;
    bool powered_ = false, out_ = false, edge_ = false;
    std::vector<std::function<void(bool, double)>> listeners_;
};

} // namespace lpc810sim
