#pragma once

// The progress line on a terminal's stderr: simulated time and speed, rewritten in place, and
// cleared before any other message so that none lands in the middle of it.
#include <cstdio>

namespace lpc810cli {

class Progress {
  public:
    explicit Progress(bool shown) : enabled_(shown) {}
    // From three wall seconds on, at most twice a second.
    void update(double simulatedSeconds, double wallSeconds) {
        if (!enabled_ || wallSeconds < 3 || wallSeconds - lastShown_ < 0.5)
            return;
        std::fprintf(stderr, "\r[simulated %.1f s, %.0fx real time]   ", simulatedSeconds,
                     simulatedSeconds / wallSeconds);
        lastShown_ = wallSeconds;
        onScreen_ = true;
    }
    void clear() {
        if (onScreen_)
            std::fprintf(stderr, "\r\033[K");
        onScreen_ = false;
    }

  private:
    bool enabled_;
    bool onScreen_ = false;
    double lastShown_ = 0;
};

} // namespace lpc810cli
