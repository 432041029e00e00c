#pragma once

#include "state_io.h"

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
// Every net also has a voltage, a straight line in time from the last settle() on: a driven level
// is its rail, a pull the divider of the pulls' resistances to their rails (a keeper's rail is
// the last level's), floating the last voltage. An analog driver (a voltage source, an ideal one)
// sets the voltage, beats the pulls and gives the level against the input's thresholds; a
// driven level beats it, which is contention, noted once. Without an analog driver the level
// is resolved as above, and the voltage only follows it.
// The thresholds are the LPC81x's guaranteed input levels (data sheet, static characteristics:
// VIL at most 0.3 VDD, VIH at least 0.7 VDD), as a Schmitt trigger: a voltage between them keeps
// the last level, so a level read here is one every part reads. IOCON's HYS bit changes nothing
// here: the band is wider than the 0.4 V hysteresis it adds.
class Net {
  public:
    enum class Drive : uint8_t { kReleased, kLow, kHigh, kVolts };
    enum class Kind : uint8_t { kPushPull, kOpenDrain }; // open-drain: a high lets go
    // A repeater (bus keeper) pulls towards the last level.
    enum class Pull : uint8_t { kNone, kUp, kDown, kKeeper };
    enum class Source : uint8_t { kDriven, kPulled, kFloating, kAnalog };
    struct State {
        bool level;
        Source source;
        bool contention; // a push-pull high against a low, or a driven level against a voltage
    };
    static constexpr double kDefaultVdd = 3.3;
    static constexpr double kVil = 0.3, kVih = 0.7; // of VDD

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
        // An analog driver: `volts` at `seconds`, changing by `slope` volts a second from then
        // on, at once.
        void setVolts(double volts, double slope, double seconds);
        double voltsAt(double seconds) const { return volts_ + slope_ * (seconds - since_); }

      private:
        friend class Net;
        Driver(Net &net, std::string name, Kind kind)
            : net_(&net), name_(std::move(name)), kind_(kind) {}
        Drive effect() const {
            return drive_ == Drive::kHigh && kind_ == Kind::kOpenDrain ? Drive::kReleased : drive_;
        }
        void change(Drive d, Kind k);
        void state(lpc810sim::StateIo &io) { io(drive_, kind_, volts_, slope_, since_); }

        Net *net_;
        std::string name_;
        Drive drive_ = Drive::kReleased;
        Kind kind_;
        double volts_ = 0, slope_ = 0, since_ = 0;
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
    // The supply the rails and the thresholds follow; takes effect at the next settle().
    void setVdd(double volts) {
        dirty_ |= volts != vdd_;
        vdd_ = volts;
    }
    double vdd() const { return vdd_; }
    // Resolves the drivers and the pull as they now stand; the listeners hear a change of level,
    // at `seconds`.
    void settle(double seconds);
    const State &state() const { return state_; }
    bool level() const { return state_.level; }
    void onChange(std::function<void(bool level, double seconds)> listener) {
        listeners_.push_back(std::move(listener));
    }
    // The voltage at `seconds`, from the last settle() on, and how fast it changes (V/s).
    double volts(double seconds) const { return volts_ + slope_ * (seconds - since_); }
    double slope() const { return slope_; }
    bool analogDriven() const { return analogs_ != 0; }
    // The listeners hear, with its time, each settle() that changed the voltage's line.
    void onVolts(std::function<void(double seconds)> listener) {
        voltListeners_.push_back(std::move(listener));
    }
    // When an analog driver's ramp takes the level across a threshold after `seconds`: the time
    // to follow() it at; infinity if it never does.
    double nextCrossing(double seconds) const;
    // The analog drivers' ramps re-read at `seconds` (a threshold crossing).
    void follow(double seconds) {
        dirty_ |= analogs_ != 0;
        settle(seconds);
    }
    // The pulls, the supply, the level and voltage, and what each driver drives; a load tells
    // no listener. The drivers are the owners' wiring: a board of other wiring fails to load.
    void state(lpc810sim::StateIo &io);

  private:
    struct Ramp {
        double volts, slope;
    };
    State resolve(double seconds) const;
    Ramp analogRamp(double seconds) const; // the analog drivers' voltage at `seconds`
    Ramp pulledRamp() const;
    std::string contenders(double seconds) const;

    Pull pulledBy() const; // the pull that wins when nobody drives

    std::string name_;
    Pull pull_;
    Pull boardPull_ = Pull::kNone;
    double boardOhms_ = 0;
    std::function<void(const std::string &)> note_;
    std::deque<Driver> drivers_;
    unsigned lows_ = 0, highs_ = 0, analogs_ = 0; // drivers whose effect is a low, a high, volts
    double vdd_ = kDefaultVdd;
    State state_;
    double volts_, slope_ = 0, since_ = 0;
    bool dirty_ = false; // a driver's effect or the pull changed since the last settle()
    bool contentionNoted_ = false, floatNoted_ = false;
    std::vector<std::function<void(bool, double)>> listeners_;
    std::vector<std::function<void(double)>> voltListeners_;
};

} // namespace lpc810board
