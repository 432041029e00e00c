/*
 * Sorts decoded characters into bytes and errors, and turns queued bytes into timed level changes.
 * It has no clock: the caller asks when the next change is due, then takes it. nextChange() only
 * computes that change; takeTxChange() commits it.
 */
#include "terminal.h"

#include <algorithm>
#include <limits>

namespace lpc810sim {

Terminal::Terminal(double baud, const FrameFormat &format, Hooks hooks)
    : bit_(1.0 / baud), format_(format), hooks_(std::move(hooks)),
      rx_(FrameReceiver::Hooks{
          nullptr,
          [this](const FrameReceiver::Character &c) {
              ++received_;
              // A spoiled character is counted but its byte is not delivered; framing wins when
              // both errors are set.
              if (c.framingError || c.parityError) {
                  if (hooks_.error)
                      hooks_.error(c.framingError ? Error::Framing : Error::Parity, c.at);
              } else if (hooks_.byte) {
                  hooks_.byte(uint8_t(c.data), c.at);
              }
          },
          [this](bool on, double at) {
              // Only the start of a break counts, as `on` adds 1 and its end adds 0.
              received_ += on;
              if (on && hooks_.error)
                  hooks_.error(Error::Break, at);
          }}),
      txStart_(-std::numeric_limits<double>::infinity()), txNext_(format.bits()) {
    rx_.configure(format_, bit_);
}

void Terminal::send(uint8_t byte, double seconds) {
    // upper_bound puts the byte after those with the same time, so they keep their order.
    auto later = std::upper_bound(queue_.begin(), queue_.end(), seconds,
                                  [](double s, const Queued &q) { return s < q.seconds; });
    queue_.insert(later, Queued{byte, seconds});
}

size_t Terminal::room(double seconds) const {
    auto later = std::upper_bound(queue_.begin(), queue_.end(), seconds,
                                  [](double s, const Queued &q) { return s < q.seconds; });
    size_t due = size_t(later - queue_.begin());
    return due < kQueueLimit ? kQueueLimit - due : 0;
}

Terminal::Change Terminal::nextChange() const {
    unsigned bits = format_.bits();
    unsigned b = txNext_;
    auto level = [&](unsigned i) { return ((txFrame_ >> i) & 1) != 0; };
    // Skips boundaries without a level change. txNext_ is at least 1, so b - 1 is valid.
    while (b < bits && level(b) == level(b - 1))
        ++b;
    if (b < bits)
        return {txStart_ + b * bit_, level(b), false, b};
    if (queue_.empty())
        return {std::numeric_limits<double>::infinity(), true, false, b};
    // The start bit waits for the present frame's end or the byte's own time, whichever is later.
    return {std::max(txStart_ + bits * bit_, queue_.front().seconds), false, true, 0};
}

bool Terminal::takeTxChange() {
    Change c = nextChange();
    if (c.newFrame) {
        txStart_ = c.seconds;
        txFrame_ = format_.levels(queue_.front().byte);
        txNext_ = 1;
        queue_.pop_front();
    } else {
        txNext_ = c.boundary + 1;
    }
    return c.level;
}

} // namespace lpc810sim
