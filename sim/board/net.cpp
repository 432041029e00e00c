#include "net.h"

namespace lpc810board {

Net::Net(std::string name, Pull pull, bool level, std::function<void(const std::string &)> note)
    : name_(std::move(name)), pull_(pull),
      note_(std::move(note)), state_{level,
                                     pull == Pull::kNone ? Source::kFloating : Source::kPulled,
                                     false} {}

Net::Driver &Net::attach(std::string name, Kind kind) {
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
    net_->lows_ += (after == Drive::kLow) - (before == Drive::kLow);
    net_->highs_ += (after == Drive::kHigh) - (before == Drive::kHigh);
}

Net::State Net::resolve() const {
    if (lows_ != 0)
        return {false, Source::kDriven, highs_ != 0};
    if (highs_ != 0)
        return {true, Source::kDriven, false};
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

Net::Pull Net::pulledBy() const {
    if (boardPull_ == Pull::kNone || boardPull_ == Pull::kKeeper)
        return pull_;
    if (pull_ == Pull::kNone || pull_ == Pull::kKeeper || pull_ == boardPull_)
        return boardPull_;
    return boardOhms_ <= kPadPullOhms ? boardPull_ : pull_;
}

// "outside, eeprom low against the chip high"
std::string Net::contenders() const {
    std::string lows, highs;
    for (const Driver &d : drivers_) {
        std::string &list = d.effect() == Drive::kLow ? lows : highs;
        if (d.effect() != Drive::kReleased)
            list += (list.empty() ? "" : ", ") + d.name();
    }
    return lows + " low against " + highs + " high";
}

void Net::settle(double seconds) {
    if (!dirty_)
        return;
    dirty_ = false;
    State next = resolve();
    if (next.contention && !contentionNoted_) {
        contentionNoted_ = true;
        note_(name_ + ": contention, " + contenders() + ": it reads low");
    }
    if (next.source == Source::kFloating && !floatNoted_) {
        floatNoted_ = true;
        note_(name_ + " floats (no pull resistor, not driven): it keeps its last level");
    }
    bool changed = next.level != state_.level;
    state_ = next;
    if (changed)
        for (auto &listener : listeners_)
            listener(next.level, seconds);
}

} // namespace lpc810board
