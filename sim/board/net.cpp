/*
 * Works out a net's level and voltage from its drivers and pulls. Drivers change their own state
 * and keep the net's counts of lows, highs and analog sources in step, marking the net dirty;
 * settle() then resolves those counts, stores the new level and voltage line, and calls the
 * listeners. Between settles the voltage is computed from volts_, slope_ and since_, so a ramp
 * needs a new settle at each threshold crossing, whose time nextCrossing() gives.
 */
#include "net.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace lpc810board {

Net::Net(std::string name, Pull pull, bool level, std::function<void(const std::string &)> note)
    : name_(std::move(name)), pull_(pull),
      note_(std::move(note)), state_{level,
                                     pull == Pull::kNone ? Source::kFloating : Source::kPulled,
                                     false},
      volts_(level ? kDefaultVdd : 0) {}

Net::Driver &Net::attach(std::string name, Kind kind) {
    // Owners keep the returned reference, which a deque leaves valid when more drivers are added
    // at its end; a vector could move them.
    drivers_.push_back(Driver(*this, std::move(name), kind));
    return drivers_.back();
}

void Net::Driver::change(Drive d, Kind k) {
    Drive before = effect();
    drive_ = d;
    kind_ = k;
    Drive after = effect();
    if (after == before)
        return;
    net_->dirty_ = true;
    // Counts follow effect(), not drive_, so an open-drain high counts as released. A push-pull
    // driver going from low to high takes one from lows_ and adds one to highs_.
    net_->lows_ += (after == Drive::kLow) - (before == Drive::kLow);
    net_->highs_ += (after == Drive::kHigh) - (before == Drive::kHigh);
    net_->analogs_ += (after == Drive::kVolts) - (before == Drive::kVolts);
}

void Net::Driver::setVolts(double volts, double slope, double seconds) {
    volts_ = volts;
    slope_ = slope;
    since_ = seconds;
    change(Drive::kVolts, kind_);
    // change() returns early when the driver was already analog, so a new voltage or slope has to
    // mark the net dirty here or settle() would skip it.
    net_->dirty_ = true;
    net_->settle(seconds);
}

// Several sources at once meet at their mean: a board would short them, and no part here has
// an output resistance to weigh them by.
Net::Ramp Net::analogRamp(double seconds) const {
    // Only for a net with an analog driver, as the sums are divided by analogs_. Sources at 1 V
    // and 3 V give 2 V.
    Ramp sum{0, 0};
    for (const Driver &d : drivers_)
        if (d.effect() == Drive::kVolts) {
            sum.volts += d.voltsAt(seconds);
            sum.slope += d.slope_;
        }
    return {sum.volts / analogs_, sum.slope / analogs_};
}

// The pulls as sources behind their resistances: the voltage where their currents cancel.
Net::Ramp Net::pulledRamp() const {
    // Called only when some pull acts, so conductance is not zero. A 4.7 kOhm board pull-up
    // against the pad's 50 kOhm pull-down at 3.3 V gives 3.3 * 50 / 54.7, about 3.02 V.
    double conductance = 0, current = 0;
    auto add = [&](Pull p, double ohms) {
        if (p == Pull::kNone)
            return;
        bool up = p == Pull::kUp || (p == Pull::kKeeper && state_.level);
        conductance += 1 / ohms;
        current += (up ? vdd_ : 0) / ohms;
    };
    add(pull_, kPadPullOhms);
    if (boardPull_ != Pull::kKeeper)
        add(boardPull_, boardOhms_);
    return {current / conductance, 0};
}

Net::State Net::resolve(double seconds) const {
    if (lows_ != 0)
        return {false, Source::kDriven, highs_ != 0 || analogs_ != 0};
    if (highs_ != 0)
        return {true, Source::kDriven, analogs_ != 0};
    if (analogs_ != 0) {
        double v = analogRamp(seconds).volts;
        // A crossing found by nextCrossing() lands on the threshold give or take a rounding.
        constexpr double kRounding = 1e-9;
        // At 3.3 V a low level turns high from 2.31 V and a high one turns low at 0.99 V; 1.5 V
        // keeps whichever level stood before.
        bool level = state_.level ? v > kVil * vdd_ + kRounding : v >= kVih * vdd_ - kRounding;
        return {level, Source::kAnalog, false};
    }
    switch (pulledBy()) {
    case Pull::kUp:
        return {true, Source::kPulled, false};
    case Pull::kDown:
        return {false, Source::kPulled, false};
    case Pull::kKeeper:
        return {state_.level, Source::kPulled, false};
    case Pull::kNone:
        break;
    }
    return {state_.level, Source::kFloating, false};
}

double Net::nextCrossing(double seconds) const {
    // A rise while high or a fall while low moves away from the threshold that matters, so no
    // crossing is due. From 0 V at 1 V/s with a 3.3 V supply, the level turns high 2.31 s after
    // since_.
    if (state_.source != Source::kAnalog || slope_ == 0 || (slope_ > 0) == state_.level)
        return std::numeric_limits<double>::infinity();
    double threshold = (state_.level ? kVil : kVih) * vdd_;
    return std::max(seconds, since_ + (threshold - volts_) / slope_);
}

Net::Pull Net::pulledBy() const {
    if (boardPull_ == Pull::kNone || boardPull_ == Pull::kKeeper)
        return pull_;
    if (pull_ == Pull::kNone || pull_ == Pull::kKeeper || pull_ == boardPull_)
        return boardPull_;
    return boardOhms_ <= kPadPullOhms ? boardPull_ : pull_;
}

// "outside, eeprom low against the chip high"
// "outside at 1.250 V against the chip high"
std::string Net::contenders(double seconds) const {
    std::string lows, highs, analog;
    for (const Driver &d : drivers_) {
        std::string &list = d.effect() == Drive::kLow    ? lows
                            : d.effect() == Drive::kHigh ? highs
                                                         : analog;
        if (d.effect() != Drive::kReleased)
            list += (list.empty() ? "" : ", ") + d.name();
    }
    if (analog.empty())
        return lows + " low against " + highs + " high";
    char volts[32];
    std::snprintf(volts, sizeof volts, " at %.3f V against ", analogRamp(seconds).volts);
    return analog + volts + (lows.empty() ? highs + " high" : lows + " low");
}

void Net::state(lpc810sim::StateIo &io) {
    io.section(name_.c_str());
    uint64_t drivers = drivers_.size();
    io(drivers);
    // Drivers are saved by position, without names, so a differing count would load their states
    // into the wrong ones.
    if (drivers != drivers_.size())
        throw lpc810sim::StateError("the snapshot has " + std::to_string(drivers) + " drivers on " +
                                    name_ + " where the board has " +
                                    std::to_string(drivers_.size()));
    for (Driver &d : drivers_)
        d.state(io);
    io(pull_, boardPull_, boardOhms_, lows_, highs_, analogs_, vdd_);
    io(state_.level, state_.source, state_.contention, volts_, slope_, since_, dirty_);
    io(contentionNoted_, floatNoted_);
}

void Net::settle(double seconds) {
    if (!dirty_)
        return;
    // Cleared before the listeners run: one that changes a driver of this net marks it dirty
    // again, and its nested settle() must not be skipped.
    dirty_ = false;
    State next = resolve(seconds);
    if (next.contention && !contentionNoted_) {
        contentionNoted_ = true;
        note_(name_ + ": contention, " + contenders(seconds) +
              (analogs_ != 0 ? ": the driven level wins" : ": it reads low"));
    }
    if (next.source == Source::kFloating && !floatNoted_) {
        floatNoted_ = true;
        note_(name_ + " floats (no pull resistor, not driven): it keeps its last level");
    }
    bool changed = next.level != state_.level;
    state_ = next;
    Ramp ramp{volts(seconds), 0};
    if (next.source == Source::kDriven)
        ramp.volts = next.level ? vdd_ : 0;
    else if (next.source == Source::kAnalog)
        ramp = analogRamp(seconds);
    else if (next.source == Source::kPulled)
        ramp = pulledRamp();
    // Compared with the old line at the same instant, so this has to come before volts_, slope_
    // and since_ are overwritten. All three are stored before any listener is called, so listeners
    // read the new state.
    bool moved = ramp.volts != volts(seconds) || ramp.slope != slope_;
    volts_ = ramp.volts;
    slope_ = ramp.slope;
    since_ = seconds;
    if (changed)
        for (auto &listener : listeners_)
            listener(next.level, seconds);
    if (moved)
        for (auto &listener : voltListeners_)
            listener(seconds);
}

} // namespace lpc810board
