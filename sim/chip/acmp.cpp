#include "acmp.h"

#include <algorithm>

namespace lpc810sim {

namespace {

constexpr uint32_t kCtrl = 0x00, kLad = 0x04;
constexpr unsigned kEdgeSelShift = 3, kVpShift = 8, kVmShift = 11, kHysShift = 25;
constexpr uint32_t kEdgeClr = 1u << 20, kCompStat = 1u << 21, kCompEdge = 1u << 23;
// EDGESEL, COMPSA, COMP_VP_SEL, COMP_VM_SEL, EDGECLR, HYS; COMPSTAT and COMPEDGE read only.
constexpr uint32_t kCtrlWritable =
    3u << kEdgeSelShift | 1u << 6 | 7u << kVpShift | 7u << kVmShift | kEdgeClr | 3u << kHysShift;
constexpr uint32_t kLadEn = 1u << 0, kLadRef = 1u << 6, kLadWritable = 0x7F;
constexpr unsigned kLadder = 0, kBandgap = 6;
constexpr double kHysteresisVolts[] = {0, 5e-3, 10e-3, 20e-3};
// A crossing worked out ahead lands on its threshold give or take a rounding.
constexpr double kRounding = 1e-9;

constexpr Register kRegisters[] = {
    {kCtrl, "CTRL"},
    {kLad, "LAD"},
};

} // namespace

Acmp::Acmp(Scheduler &scheduler, const Timebase &timebase, Notes &notes, Hooks hooks)
    : Peripheral("ACMP", kRegisters), scheduler_(scheduler), timebase_(timebase), notes_(notes),
      hooks_(std::move(hooks)),
      crossing_(scheduler, [this](uint64_t) { evaluate(crossingAt_, kRounding); }) {}

// The output starts low, as the reset value's ladder against itself gives.
void Acmp::reset() {
    ctrl_ = lad_ = 0;
    setOutput(false, timebase_.seconds(double(scheduler_.now())), false);
    edge_ = false;
    irq.set(false, double(scheduler_.now()));
    evaluate(timebase_.seconds(double(scheduler_.now())));
}

bool Acmp::read(uint32_t offset, unsigned, uint32_t &value) {
    if (offset == kCtrl)
        value = ctrl_ | (out_ ? kCompStat : 0) | (edge_ ? kCompEdge : 0);
    else if (offset == kLad)
        value = lad_;
    else
        return false;
    return true;
}

bool Acmp::write(uint32_t offset, unsigned, uint32_t value) {
    if (offset == kCtrl) {
        ctrl_ = value & kCtrlWritable;
        if (ctrl_ & kEdgeClr)
            edge_ = false;
        irq.set(edge_, double(scheduler_.now()));
    } else if (offset == kLad) {
        lad_ = value & kLadWritable;
    } else {
        return false;
    }
    evaluate(timebase_.seconds(double(scheduler_.now())));
    return true;
}

void Acmp::setPowered(bool on, double seconds) {
    if (on == powered_)
        return;
    powered_ = on;
    evaluate(seconds);
}

bool Acmp::hears(unsigned input) const {
    return powered_ && (((ctrl_ >> kVpShift) & 7) == input || ((ctrl_ >> kVmShift) & 7) == input);
}

// The ladder divides VDD, or VDDCMP, into 31 steps; VDDCMP's pad is not bonded on the LPC810's
// 8-pin package, so its reference there is 0 V. A ladder that is off gives 0 V too.
Acmp::Ramp Acmp::input(unsigned select, double seconds) const {
    switch (select) {
    case kLadder: {
        if (!(lad_ & kLadEn)) {
            notes_.once("ACMP: the voltage ladder is selected but LAD.LADEN is 0: it gives 0 V");
            return {0, 0};
        }
        if (lad_ & kLadRef) {
            notes_.once("ACMP: the ladder's reference VDDCMP has no pin on the LPC810: it reads "
                        "0 V");
            return {0, 0};
        }
        return {((lad_ >> 1) & 0x1F) * hooks_.vdd() / kLadderSteps, 0};
    }
    case 1:
    case 2: {
        const Net *net = hooks_.pad(select);
        if (net == nullptr) {
            notes_.once("ACMP: ACMP_I" + std::to_string(select) +
                        " is selected but not enabled in PINENABLE0: the input reads 0 V");
            return {0, 0};
        }
        return {net->volts(seconds), net->slope()};
    }
    case kBandgap:
        return {kBandgapVolts, 0};
    default:
        notes_.once("ACMP: input select " + std::to_string(select) +
                    " is reserved: the input reads 0 V");
        return {0, 0};
    }
}

double Acmp::hysteresis() const {
    return kHysteresisVolts[(ctrl_ >> kHysShift) & 3];
}

// The output as the inputs stand at `seconds`, and the time of the next crossing. `slack`
// lets a crossing worked out ahead land on its threshold.
void Acmp::evaluate(double seconds, double slack) {
    crossing_.cancel();
    crossingAt_ = -1;
    if (!powered_) {
        setOutput(false, seconds, false);
        return;
    }
    // One source on both sides (the reset value's ladder against itself) compares equal.
    const unsigned vp = (ctrl_ >> kVpShift) & 7, vm = (ctrl_ >> kVmShift) & 7;
    Ramp plus = vp == vm ? Ramp{0, 0} : input(vp, seconds);
    Ramp minus = vp == vm ? Ramp{0, 0} : input(vm, seconds);
    Ramp difference{plus.volts - minus.volts, plus.slope - minus.slope};
    double half = hysteresis() / 2;
    if (!out_ && difference.volts > half - slack)
        setOutput(true, seconds);
    else if (out_ && difference.volts < -half + slack)
        setOutput(false, seconds);
    // The next crossing: of the threshold on the far side of the band, if the difference moves
    // towards it.
    if (difference.slope == 0 || (difference.slope > 0) == out_)
        return;
    double threshold = out_ ? -half : half;
    crossingAt_ = seconds + std::max(0.0, (threshold - difference.volts) / difference.slope);
    retime();
}

void Acmp::retime() {
    if (crossingAt_ < 0)
        return;
    uint64_t cycle = timebase_.cycleAt(crossingAt_);
    if (cycle == kNever)
        crossing_.cancel();
    else
        crossing_.schedule(std::max(cycle, scheduler_.now()));
}

// `detect`: the edge detector sees the change (not a reset's or a power-down's).
void Acmp::setOutput(bool level, double seconds, bool detect) {
    if (level == out_)
        return;
    out_ = level;
    unsigned edgeSel = (ctrl_ >> kEdgeSelShift) & 3;
    bool picked = edgeSel >= 2 || (edgeSel == 1) == level;
    if (detect && picked && !(ctrl_ & kEdgeClr)) {
        edge_ = true;
        irq.set(true, double(scheduler_.now()));
    }
    for (auto &listener : listeners_)
        listener(level, seconds);
}

void Acmp::state(StateIo &io) {
    io.section("acmp");
    io(irq, crossing_, crossingAt_, ctrl_, lad_, powered_, out_, edge_);
}

} // namespace lpc810sim
