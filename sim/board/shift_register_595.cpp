#include "shift_register_595.h"

#include <algorithm>

namespace lpc810board {

namespace {

Net::Drive driven(bool level) {
    return level ? Net::Drive::kHigh : Net::Drive::kLow;
}

} // namespace

ShiftRegister595::ShiftRegister595(const Nets &nets, Clock &clock) : ser_(nets.ser), clock_(clock) {
    if (nets.qhPrime)
        qhPrime_ = &nets.qhPrime->attach("74HC595 QH'", Net::Kind::kPushPull);
    for (unsigned i = 0; i < q_.size(); ++i) {
        if (!nets.q[i])
            continue;
        q_[i] = &nets.q[i]->attach(std::string("74HC595 Q") + char('A' + i), Net::Kind::kPushPull);
        anyQ_ = true;
    }
    enabled_ = !nets.oe || !nets.oe->level();
    clearing_ = nets.srclr && !nets.srclr->level();
    driveQhPrime(clock_.now());
    driveOutputs(clock_.now());

    // RCLK's listener first: on a net shared with SRCLK it latches what was there before the
    // shift.
    nets.rclk.onChange([this](bool level, double seconds) {
        if (!level)
            return;
        latched_ = shift_;
        outputsAt(seconds + kLatchToOutputsSeconds);
    });
    // QH' changes a propagation delay after the edge, so a second part on the same SRCLK
    // samples the bit that was there before it.
    nets.srclk.onChange([this](bool level, double seconds) {
        if (!level || clearing_)
            return;
        shift_ = uint8_t(shift_ << 1 | ser_.level());
        qhPrimeAt(seconds + kShiftToQhPrimeSeconds);
    });
    if (nets.srclr)
        nets.srclr->onChange([this](bool level, double seconds) {
            clearing_ = !level;
            if (!clearing_)
                return;
            shift_ = 0;
            qhPrimeAt(seconds + kClearToQhPrimeSeconds);
        });
    if (nets.oe)
        nets.oe->onChange([this](bool level, double seconds) {
            enabled_ = !level;
            outputsAt(seconds + (enabled_ ? kEnableSeconds : kDisableSeconds));
        });
}

void ShiftRegister595::qhPrimeAt(double seconds) {
    if (qhPrime_)
        arm(seconds, false);
}

void ShiftRegister595::outputsAt(double seconds) {
    if (anyQ_)
        arm(seconds, true);
}

void ShiftRegister595::arm(double seconds, bool outputs) {
    due_.push_back({clock_.atPending(seconds, action(seconds, outputs)), outputs});
}

// Changes of one kind at one time are alike: the first of them is the one that ran.
std::function<void()> ShiftRegister595::action(double seconds, bool outputs) {
    return [this, seconds, outputs] {
        auto it = std::find_if(due_.begin(), due_.end(), [&](const Due &d) {
            return d.at.seconds == seconds && d.outputs == outputs;
        });
        if (it != due_.end())
            due_.erase(it);
        if (outputs)
            driveOutputs(seconds);
        else
            driveQhPrime(seconds);
    };
}

void ShiftRegister595::state(lpc810sim::StateIo &io) {
    io.section("74hc595");
    io(shift_, latched_, clearing_, enabled_, due_);
    if (io.loading())
        for (const Due &d : due_)
            clock_.rearm(d.at, action(d.at.seconds, d.outputs));
}

void ShiftRegister595::driveQhPrime(double seconds) {
    if (qhPrime_)
        qhPrime_->set(driven(shift_ >> 7), seconds);
}

void ShiftRegister595::driveOutputs(double seconds) {
    for (unsigned i = 0; i < q_.size(); ++i)
        if (q_[i])
            q_[i]->set(enabled_ ? driven((latched_ >> i) & 1) : Net::Drive::kReleased, seconds);
}

} // namespace lpc810board
