#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace lpc810web {

// The recent history of the six pins, at the resolution a picture of a few seconds can show.
// A pin that changes again within `quantum` of its last mark gets one mark "busy" for the whole
// stretch, closed by a mark of the level it settles at: a pin that switches a million times a
// second costs two marks, a serial line's character one busy stretch.
class Waveform {
  public:
    enum State : uint8_t { kLow = 0, kHigh = 1, kBusy = 2 };
    struct Mark {
        double seconds;
        uint8_t pin;
        uint8_t state;
        bool operator==(const Mark &) const = default;
    };
    static constexpr unsigned kPins = 6;

    Waveform(double window, double quantum) : window_(window), quantum_(quantum) {}
    // From here on, a window and a quantum of these lengths.
    void setResolution(double window, double quantum) {
        window_ = window;
        quantum_ = quantum;
    }

    // Starts afresh at `seconds` with the pins at `levels` (bit n: PIO0_n).
    void start(uint32_t levels, double seconds);
    void change(unsigned pin, bool level, double seconds);
    // Simulated time has reached `seconds`: busy stretches that have ended get their closing
    // mark, and marks from before the window go (each pin keeps the one that gives its level at
    // the window's start).
    void settle(double seconds);

    // Every mark in the window, in order of time for each pin.
    std::vector<Mark> marks() const;
    // The marks made since the last call. A mark that turned busy comes again, at the same time:
    // it replaces the one sent before.
    std::vector<Mark> takeFresh();
    double window() const { return window_; }

  private:
    struct Pin {
        std::deque<Mark> marks;
        bool busy = false;
        bool level = false;
        double lastEdge = 0; // while busy
    };
    void mark(unsigned pin, double seconds, uint8_t state);

    double window_, quantum_;
    Pin pins_[kPins];
    std::vector<Mark> fresh_;
};

} // namespace lpc810web
