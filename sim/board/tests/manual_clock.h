#pragma once

#include "clock.h"

#include <functional>
#include <map>

// The board's time as a test moves it: actions asked for with at() run when advance() passes
// their time, in order of time (and of asking, at one time).
class ManualClock : public lpc810board::Clock {
  public:
    double now() const override { return now_; }
    void at(double seconds, std::function<void()> action) override {
        actions_.emplace(seconds < now_ ? now_ : seconds, std::move(action));
    }
    bool pending() const { return !actions_.empty(); }
    void advance(double seconds) {
        while (!actions_.empty() && actions_.begin()->first <= seconds) {
            auto node = actions_.extract(actions_.begin());
            now_ = node.key();
            node.mapped()();
        }
        now_ = seconds;
    }

  private:
    double now_ = 0;
    std::multimap<double, std::function<void()>> actions_;
};
