#pragma once

#include "simulator.h"

#include <cstdio>
#include <optional>

namespace lpc810sim {

// A timing picture of a run as SVG: PIO0_0..PIO0_5 over the whole run on one time axis, and the
// first character the terminal received on its pin zoomed in, with its start, data, parity and
// stop bits and its value. It listens to the chip for good: no run may follow its end.
class TimingPicture {
  public:
    // Records from the moment it is made; the terminal runs at `baud` with characters of `format`.
    TimingPicture(Simulator &sim, double baud, const FrameFormat &format);
    // The terminal received `byte`, its stop bit sampled at `seconds`.
    void received(uint8_t byte, double seconds);
    void write(FILE *out) const;

  private:
    struct Character {
        uint8_t byte;
        double start; // the falling edge of its start bit
    };
    void writeOverview(FILE *out, double top) const;
    void writeFrame(FILE *out, double top, const Character &c) const;
    // The polyline of `pin` from `from` to `to` seconds, over x from x0 to x1, high at yHigh.
    std::string trace(unsigned pin, double from, double to, double x0, double x1, double yHigh,
                      double yLow) const;

    Simulator &sim_;
    double baud_;
    FrameFormat format_;
    double start_;
    uint32_t initial_; // the pin levels at start_
    std::vector<PinChange> changes_;
    std::optional<Character> first_;
};

} // namespace lpc810sim
