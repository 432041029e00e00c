#pragma once

#include "clock.h"
#include "state_io.h"

#include <functional>
#include <map>

// The board's time as a test moves it: actions asked for with at() run when advance() passes
// their time, in order of time (and of asking, at one time).
class ManualClock : public lpc810board::Clock {
  public:
    double now() const override { return now_; }
    uint64_t at(double seconds, std::function<void()> action) override {
        rearm({seconds, tickets_}, std::move(action));
        return tickets_++;
    }
    void rearm(Pending p, std::function<void()> action) override {
        actions_.emplace(std::pair{p.seconds < now_ ? now_ : p.seconds, p.ticket},
                         std::move(action));
    }
    bool pending() const { return !actions_.empty(); }
    void advance(double seconds) {
        while (!actions_.empty() && actions_.begin()->first.first <= seconds) {
            auto node = actions_.extract(actions_.begin());
            now_ = node.key().first;
            node.mapped()();
        }
        now_ = seconds;
    }
    // The time too.
    void state(lpc810sim::StateIo &io) override {
        io(now_, tickets_);
        if (io.loading())
            actions_.clear();
    }

  private:
    double now_ = 0;
    uint64_t tickets_ = 0;
    std::map<std::pair<double, uint64_t>, std::function<void()>> actions_;
};
