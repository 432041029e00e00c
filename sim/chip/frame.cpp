/*
 * Builds the line levels of a character and, in the other direction, recovers characters from
 * timed edges on a line. The receiver keeps no clock: edge first has advanceTo take the samples
 * that fell before the edge, while level_ still holds the old level, and only then stores the new
 * one. A frame ends in Idle, or in WaitHigh if its stop bit was low, and WaitHigh becomes Break if
 * the line stays low long enough.
 */
#include "frame.h"

namespace lpc810sim {

bool FrameFormat::parityBit(uint32_t data) const {
    unsigned ones = unsigned(__builtin_popcount(data & ((1u << dataBits) - 1)));
    // 0x07 has three ones, so even parity gives 1 and odd parity gives 0.
    return ((ones + (parity == Parity::Odd)) & 1) != 0;
}

uint32_t FrameFormat::levels(uint32_t data) const {
    uint32_t frame = (data & ((1u << dataBits) - 1)) << 1; // start bit 0
    unsigned bit = 1 + dataBits;
    if (parity != Parity::None)
        frame |= uint32_t(parityBit(data)) << bit++;
    // 0x41 in 8E1 gives 0x82 for start and data, parity 0 at bit 9 and the stop bit at bit 10:
    // 0x482.
    return frame | ((1u << stopBits) - 1) << bit;
}

void FrameReceiver::take(double at) {
    bits_ |= uint32_t(level_) << next_;
    if (next_ == 0) {
        if (level_) { // a glitch, not a start bit
            state_ = State::Idle;
            return;
        }
        if (hooks_.start)
            hooks_.start(at);
    }
    if (next_ < stopIndex()) {
        ++next_;
        return;
    }
    Character c{};
    c.data = (bits_ >> 1) & ((1u << format_.dataBits) - 1);
    c.framingError = !level_;
    if (format_.parity != FrameFormat::Parity::None)
        c.parityError = (((bits_ >> (1 + format_.dataBits)) & 1) != 0) != format_.parityBit(c.data);
    c.at = at;
    state_ = level_ ? State::Idle : State::WaitHigh;
    if (hooks_.character)
        hooks_.character(c);
}

void FrameReceiver::advanceTo(double at) {
    for (;;) {
        if (state_ == State::Frame) {
            // A sample due exactly at `at` is left for later, so it reads the level that an edge
            // at that moment sets.
            double t = sampleTime(next_);
            if (t >= at)
                return;
            take(t);
        } else if (state_ == State::WaitHigh) {
            double t = lowSince_ + kBreakBits * bit_;
            if (t >= at)
                return;
            state_ = State::Break;
            if (hooks_.lineBreak)
                hooks_.lineBreak(true, t);
        } else {
            return;
        }
    }
}

double FrameReceiver::nextDeadline() const {
    switch (state_) {
    case State::Frame:
        // The samples between the start and stop bits call no hook and change no state, so they
        // need no deadline; the next advanceTo catches up on them.
        return sampleTime(next_ == 0 ? 0 : stopIndex());
    case State::WaitHigh:
        return lowSince_ + kBreakBits * bit_;
    default:
        return std::numeric_limits<double>::infinity();
    }
}

void FrameReceiver::edge(double at, bool level) {
    advanceTo(at);
    if (level == level_)
        return;
    level_ = level;
    // Falls inside a frame count too. A line low from the start bit at time 0 fails its 8N1 stop
    // bit at 9.5 bit times and becomes a break at 16.
    if (!level)
        lowSince_ = at;
    if (state_ == State::Idle && !level) {
        state_ = State::Frame;
        start_ = at;
        next_ = 0;
        bits_ = 0;
    } else if (state_ == State::WaitHigh && level) {
        state_ = State::Idle;
    } else if (state_ == State::Break && level) {
        state_ = State::Idle;
        if (hooks_.lineBreak)
            hooks_.lineBreak(false, at);
    }
}

} // namespace lpc810sim
