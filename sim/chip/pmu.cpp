#include "pmu.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kPcon = 0x00, kGpreg = 0x04, kDpdCtrl = 0x14;

constexpr Register kRegisters[] = {
    {kPcon, "PCON"},
    {kGpreg, "GPREG", 0, 0, 4},
    {kDpdCtrl, "DPDCTRL"},
};
} // namespace

Pmu::Pmu(Notes &notes, std::function<void()> clocksChanged)
    : Peripheral("PMU", kRegisters), notes_(notes), clocksChanged_(std::move(clocksChanged)) {}

// A system reset leaves the always-on domain alone but for the mode selection.
void Pmu::reset() {
    pcon_ &= ~7u;
}

double Pmu::lowPowerOscHz(bool deepPowerDown) const {
    bool on = (dpdctrl_ & kLpOscEn) && (!deepPowerDown || (dpdctrl_ & kLpOscDpdEn));
    return on ? kLowPowerOscHz : 0;
}

bool Pmu::read(uint32_t offset, unsigned, uint32_t &value) {
    unsigned index = 0;
    const Register *r = find(offset, &index);
    if (r == nullptr)
        return false;
    value = offset == kPcon ? pcon_ : offset == kDpdCtrl ? dpdctrl_ : gpreg_[index];
    return true;
}

bool Pmu::write(uint32_t offset, unsigned, uint32_t value) {
    unsigned index = 0;
    const Register *r = find(offset, &index);
    if (r == nullptr)
        return false;
    if (offset == kPcon) {
        uint32_t pm = value & 7;
        if (pm > kDeepPowerDown)
            notes_.once("PMU.PCON power mode " + std::to_string(pm) +
                        " has no meaning: taken as 0");
        pcon_ = (pcon_ & ~(7u | (value & (kSleepFlag | kDpdFlag)))) |
                (pm > kDeepPowerDown ? 0 : pm) | (value & kNoDpd);
    } else if (offset == kDpdCtrl) {
        // Bits 31:4 keep what is written, as general-purpose data that outlasts deep power-down
        // (the newer register description); older ones call them reserved, which a write of 0
        // satisfies either way.
        dpdctrl_ = value;
        clocksChanged_();
    } else {
        gpreg_[index] = value;
    }
    return true;
}

} // namespace lpc810sim
