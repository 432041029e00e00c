#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace lpc810board {

// One electrical node: the chip's pad and everything wired to it. Any number of drivers, each a
// handle its owner keeps, drive it high, low or not at all; without a driver the net's pull
// decides. Resolution: a low wins over released drivers (wired-AND of open-drain drivers); a
// push-pull high against a low is contention, noted once: on a board a short whose voltage
// depends on the two drivers' strengths, here it reads low, as a wired-AND bus does, so that a
// line held low stays low whatever else drives it. Nobody driving and no pull floats (noted
// once) and keeps its last level, as the pad's input does.
// Two pulls act when nobody drives: the pad's (IOCON's mode, about 50 kOhm on the LPC81x) and a
// resistor on the board (an I2C bus's 4.7 kOhm pull-ups). Each is a source with a resistance;
// when they pull opposite ways the stronger one (the lower resistance) sets the level, and either
// one beats the pad's keeper.
// Voltages are meant to come in beside `State`: an analog driver adds a voltage, each source
// maps to one (driven: a rail, pulled: the divider of the pulls' resistances, floating: the last
// one), and the level becomes that voltage against the input's thresholds.
class Net {
  public:
    enum class Drive : uint8_t { kReleased, kLow, kHigh };
    enum class Kind : uint8_t { kPushPull, kOpenDrain }; // open-drain: a high lets go
    // A repeater (bus keeper) pulls towards the last level.
    enum class Pull : uint8_t { kNone, kUp, kDown, kKeeper };
    enum class Source : uint8_t { kDriven, kPulled, kFloating };
    struct State {
        bool level;
        Source source;
        bool contention; // a push-pull high against a low
    };

    class Driver {
      public:
        const std::string &name() const { return name_; }
        // The driver sets the net's level: a low, or a push-pull high.
        bool drives() const { return effect() != Drive::kReleased; }
        // Drives `d` from `seconds` on, at once.
        void set(Drive d, double seconds) {
            setDrive(d);
            net_->settle(seconds);
        }
        // These two take effect at the net's next settle(), so that changes made together are
        // heard as one.
        void setDrive(Drive d) { change(d, kind_); }
        void setKind(Kind k) { change(drive_, k); }

      private:
        friend class Net;
        Driver(Net &net, std::string name, Kind kind)
            : net_(&net), name_(std::move(name)), kind_(kind) {}
        Drive effect() const {
            return drive_ == Drive::kHigh && kind_ == Kind::kOpenDrain ? Drive::kReleased : drive_;
        }
        void change(Drive d, Kind k);

        Net *net_;
        std::string name_;
        Drive drive_ = Drive::kReleased;
        Kind kind_;
    };

    // `note` hears the contention and float notes.
    Net(std::string name, Pull pull, bool level, std::function<void(const std::string &)> note);
    Net(const Net &) = delete;
    Net &operator=(const Net &) = delete;

    const std::string &name() const { return name_; }
    // A new driver, released. It lives as long as the net.
    Driver &attach(std::string name, Kind kind);
    static constexpr double kPadPullOhms = 50e3;
    // The pad's pull; takes effect at the next settle().
    void setPull(Pull p) {
        dirty_ |= p != pull_;
        pull_ = p;
    }
    // The board's resistor (kUp to VDD or kDown to ground, of `ohms`; kNone takes it off);
    // takes effect at the next settle().
    void setBoardPull(Pull p, double ohms) {
        dirty_ |= p != boardPull_ || ohms != boardOhms_;
        boardPull_ = p;
        boardOhms_ = ohms;
    }
    Pull boardPull() const { return boardPull_; }
    // Resolves the drivers and the pull as they now stand; the listeners hear a change of level,
    // at `seconds`.
    void settle(double seconds);
    const State &state() const { return state_; }
    bool level() const { return state_.level; }
    void onChange(std::function<void(bool level, double seconds)> listener) {
        listeners_.push_back(std::move(listener));
    }

  private:
    State resolve() const;
    std::string contenders() const;

    Pull pulledBy() const; // the pull that wins when nobody drives

    std::string name_;
    Pull pull_;
    Pull boardPull_ = Pull::kNone;
    double boardOhms_ = 0;
    std::function<void(const std::string &)> note_;
    std::deque<Driver> drivers_;
    unsigned lows_ = 0, highs_ = 0; // drivers whose effect is a low, a high
    State state_;
    bool dirty_ = false; // a driver's effect or the pull changed since the last settle()
    bool contentionNoted_ = false, floatNoted_ = false;
    std::vector<std::function<void(bool, double)>> listeners_;
};

} // namespace lpc810board
