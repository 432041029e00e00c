#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace lpc810sim {

// The shape of an asynchronous character: 7, 8 or 9 data bits, no, even or odd parity, one or
// two stop bits ("8N1", "7E2").
struct FrameFormat {
    enum class Parity { None, Even, Odd };
    unsigned dataBits = 8;
    Parity parity = Parity::None;
    unsigned stopBits = 1;

    // Start bit, data, parity and stop bits.
    unsigned bits() const { return 1 + dataBits + (parity != Parity::None) + stopBits; }
    // The line levels of one character, bit 0 the start bit; `data` beyond dataBits is dropped.
    uint32_t levels(uint32_t data) const;
    // The parity bit that goes with `data`.
    bool parityBit(uint32_t data) const;
    void state(StateIo &io) { io(dataBits, parity, stopBits); }
};

// A receiver of such characters on one line: it waits for a falling edge, confirms the start
// bit in its middle, samples each further bit in its middle and checks the first stop bit only.
// After a stop bit read low the line must go high before the next start bit; low for 16 bit
// times since its last fall it is a break, which ends when the line goes high. Times are in any
// unit, the same for the edges and the bit length; samples are taken lazily, so the owner calls
// advanceTo at nextDeadline() and before each edge.
class FrameReceiver {
  public:
    struct Character {
        uint32_t data;
        bool framingError; // the stop bit read 0
        bool parityError;
        double at; // the stop bit's sample
    };
    struct Hooks {
        std::function<void(double at)> start; // a start bit confirmed
        std::function<void(const Character &)> character;
        std::function<void(bool on, double at)> lineBreak;
    };

    explicit FrameReceiver(Hooks hooks) : hooks_(std::move(hooks)) {}

    // A new character shape and bit length from the next start bit on.
    void configure(const FrameFormat &format, double bitLength) {
        format_ = format;
        bit_ = bitLength;
    }
    // The line went to `level` at `at`; changes come in order of time.
    void edge(double at, bool level);
    // Takes every sample that falls before `at`.
    void advanceTo(double at);
    // Forgets a character in progress and waits for the next falling edge.
    void abort() { state_ = State::Idle; }
    // The next moment the receiver changes state on its own: the start bit's sample, the stop
    // bit's, or the moment a break is recognised. Infinity when there is none.
    double nextDeadline() const;
    bool receiving() const { return state_ == State::Frame; }
    void state(StateIo &io) { io(format_, bit_, state_, level_, start_, lowSince_, next_, bits_); }

  private:
    enum class State { Idle, Frame, WaitHigh, Break };
    static constexpr double kBreakBits = 16; // a break: the line low this long

    double sampleTime(unsigned bit) const { return start_ + (bit + 0.5) * bit_; }
    unsigned stopIndex() const { return format_.bits() - format_.stopBits; }
    void take(double at);

    Hooks hooks_;
    FrameFormat format_;
    double bit_ = 1;
    State state_ = State::Idle;
    bool level_ = true;
    double start_ = 0;    // the falling edge of the start bit
    double lowSince_ = 0; // the last falling edge
    unsigned next_ = 0;   // the next sample, 0 the start bit
    uint32_t bits_ = 0;   // the levels sampled so far, bit 0 the start bit
};

} // namespace lpc810sim
