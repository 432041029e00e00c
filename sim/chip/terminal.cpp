#include "terminal.h"

namespace lpc810sim {

void Terminal::advanceTo(double seconds) {
    while (state_ == State::Frame) {
        double at = sampleTime(next_);
        if (at >= seconds)
            return;
        if (next_ == 0) {
            if (level_) { // a glitch, not a start bit
                state_ = State::Idle;
                return;
            }
        } else if (next_ < kStopBit) {
            data_ = uint8_t(data_ | (level_ ? 1u : 0u) << (next_ - 1));
        } else {
            if (level_) {
                state_ = State::Idle;
                if (hooks_.byte)
                    hooks_.byte(data_, at);
            } else {
                state_ = State::WaitHigh;
                if (hooks_.framingError)
                    hooks_.framingError(at);
            }
            return;
        }
        ++next_;
    }
}

double Terminal::stopSample() const {
    return state_ == State::Frame ? sampleTime(kStopBit) : std::numeric_limits<double>::infinity();
}

void Terminal::edge(double seconds, bool level) {
    advanceTo(seconds);
    level_ = level;
    if (state_ == State::WaitHigh && level)
        state_ = State::Idle;
    else if (state_ == State::Idle && !level) {
        state_ = State::Frame;
        start_ = seconds;
        next_ = 0;
        data_ = 0;
    }
}

} // namespace lpc810sim
