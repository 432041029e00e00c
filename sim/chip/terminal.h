#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace lpc810sim {

// A USB-serial adapter on a TXD line: it waits for a falling edge, samples the middle of the
// start bit, eight data bits (least significant first) and the stop bit at its own baud rate,
// and delivers each byte, or a framing error when the stop bit reads 0.
class Terminal {
  public:
    struct Hooks {
        std::function<void(uint8_t byte, double seconds)> byte;
        std::function<void(double seconds)> framingError;
    };

    Terminal(double baud, Hooks hooks) : bit_(1.0 / baud), hooks_(std::move(hooks)) {}

    // The line went to `level` at `seconds`; changes come in order of time.
    void edge(double seconds, bool level);
    // Takes every sample that falls before `seconds`.
    void advanceTo(double seconds);
    // When the stop bit of the frame being received is sampled; infinity while no frame is.
    double stopSample() const;

  private:
    enum class State { Idle, Frame, WaitHigh };
    static constexpr unsigned kStopBit = 9;

    double sampleTime(unsigned bit) const { return start_ + (bit + 0.5) * bit_; }

    double bit_;
    Hooks hooks_;
    State state_ = State::Idle;
    bool level_ = true;
    double start_ = 0;  // the falling edge of the start bit
    unsigned next_ = 0; // the next sample: 0 start bit, 1..8 data, 9 stop bit
    uint8_t data_ = 0;
};

} // namespace lpc810sim
