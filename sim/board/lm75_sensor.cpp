/*
 * Models the sensor from a curve of temperature over time: conversion() turns a moment on the
 * curve into the register's word, and temperatureRegister() picks the latest conversion on a grid
 * of times counted from epoch_. I2C transfers enter through select(), then write() or read(),
 * which share the pointer, the byte counters and the word latched when the transfer began. A wired
 * OS pin adds a chain of clock callbacks: watchOs() books its own next call until train_ moves on.
 */
#include "lm75_sensor.h"

#include <algorithm>
#include <cmath>

namespace lpc810board {

namespace {

constexpr uint8_t kShutdown = 1, kInterrupt = 2, kActiveHigh = 4;
constexpr unsigned kFaults[] = {1, 2, 4, 6};

} // namespace

Lm75Sensor::Lm75Sensor(Net &sda, Net &scl, const std::string &name, uint8_t address, Clock &clock,
                       Series temperature, Net *os)
    : address_(address), clock_(clock), series_(std::move(temperature)),
      os_(os != nullptr ? &os->attach(name, Net::Kind::kOpenDrain) : nullptr),
      target_(sda, scl, name, *this) {
    startConversions(clock.now());
}

// Needs at least one point, in order of time. The first segment that ends at or after `seconds`
// answers, so where two points share a time the earlier one holds for that instant. With (0, 20)
// and (10, 30), 4 s gives 20 + 10 * 4 / 10 = 24.
double Lm75Sensor::temperature(double seconds) const {
    if (seconds <= series_.front().first)
        return series_.front().second;
    for (size_t i = 1; i < series_.size(); ++i) {
        auto [t1, c1] = series_[i];
        if (seconds <= t1) {
            auto [t0, c0] = series_[i - 1];
            return c0 + (c1 - c0) * (seconds - t0) / (t1 - t0);
        }
    }
    return series_.back().second;
}

// A step in the series: conversions before now keep what they saw.
void Lm75Sensor::setTemperature(double celsius) {
    double now = clock_.now();
    double before = temperature(now);
    while (!series_.empty() && series_.back().first > now)
        series_.pop_back();
    // A steady 25 set to 30 at 2 s ends as (2, 25), (2, 30): 2 s itself still gives 25, anything
    // later 30.
    series_.emplace_back(now, before);
    series_.emplace_back(now, celsius);
}

uint16_t Lm75Sensor::conversion(double seconds) const {
    double celsius = std::clamp(temperature(seconds), kMinimum, kMaximum);
    // Counts half degrees, then moves them to the top nine bits: 25.3 C is 50.6, rounded to 51,
    // and 51 * 128 = 0x1980, which reads as 25.5 C.
    return uint16_t(int(std::lround(celsius * 2)) * 128);
}

uint16_t Lm75Sensor::temperatureRegister(double seconds) const {
    if (config_ & kShutdown)
        return frozen_;
    // The small term keeps a conversion due exactly now from being missed: 0.3 / 0.1 comes out
    // just under 3 and would floor to 2.
    double n = std::floor((seconds - epoch_) / kConversionSeconds + 1e-9);
    return conversion(epoch_ + n * kConversionSeconds);
}

void Lm75Sensor::startConversions(double seconds) {
    epoch_ = seconds;
    ++train_;
    if (os_ != nullptr)
        watchOs(train_, 0);
}

void Lm75Sensor::watchOs(unsigned train, unsigned n) {
    if (train != train_)
        return;
    int16_t t = int16_t(conversion(epoch_ + n * kConversionSeconds));
    // Compared as signed words, since those below zero have the top bit set. A temperature equal
    // to a limit is neither above nor below it.
    bool above = t > int16_t(tos_), below = t < int16_t(thyst_);
    // Comparator mode: active above TOS, inactive below THYST. Interrupt mode: an event on
    // crossing the limit looked for, alternately TOS and THYST.
    bool looking =
        (config_ & kInterrupt) ? (waitingForLow_ ? below : above) : (osActive_ ? below : above);
    run_ = looking ? run_ + 1 : 0;
    if (run_ >= kFaults[(config_ >> 3) & 3]) {
        run_ = 0;
        if (config_ & kInterrupt) {
            waitingForLow_ = !waitingForLow_;
            setOs(true, clock_.now());
        } else {
            setOs(!osActive_, clock_.now());
        }
    }
    watchTrain_ = train;
    watchN_ = n + 1;
    watch_ = clock_.atPending(epoch_ + watchN_ * kConversionSeconds,
                              [this, train, n] { watchOs(train, n + 1); });
}

void Lm75Sensor::state(lpc810sim::StateIo &io) {
    io.section("lm75");
    // The series as two lists: a pair has no state() of its own.
    std::vector<double> times, celsius;
    for (auto [t, c] : series_) {
        times.push_back(t);
        celsius.push_back(c);
    }
    io(times, celsius, epoch_, train_, frozen_, reading_, thyst_, tos_, config_, pointer_);
    io(written_, readByte_, writeValue_, osActive_, waitingForLow_, run_, watch_, watchTrain_);
    io(watchN_, target_);
    if (!io.loading())
        return;
    if (times.size() != celsius.size() || times.empty())
        throw lpc810sim::StateError("the snapshot's LM75 temperature is damaged");
    series_.clear();
    for (size_t i = 0; i < times.size(); ++i)
        series_.emplace_back(times[i], celsius[i]);
    // watchN_ is the conversion still to come and the callback adds one to its `n`, hence the - 1:
    // a saved watchN_ of 5 looks at conversion 5 again.
    if (watch_)
        clock_.rearm(*watch_,
                     [this, train = watchTrain_, n = watchN_ - 1] { watchOs(train, n + 1); });
}

void Lm75Sensor::setOs(bool active, double seconds) {
    osActive_ = active;
    if (os_ != nullptr)
        os_->set(active == bool(config_ & kActiveHigh) ? Net::Drive::kReleased : Net::Drive::kLow,
                 seconds);
}

bool Lm75Sensor::select(uint8_t address, bool read, double seconds) {
    if (address != address_)
        return false;
    written_ = 0;
    readByte_ = 0;
    reading_ = temperatureRegister(seconds); // a conversion ending now waits for the read
    if (read && (config_ & kInterrupt))
        setOs(false, seconds); // a read clears the interrupt
    return true;
}

bool Lm75Sensor::write(uint8_t byte, double seconds) {
    if (written_++ == 0) {
        pointer_ = byte & 3;
        return true;
    }
    if (pointer_ == 1) {
        if (written_ == 2) {
            bool wasShutdown = config_ & kShutdown;
            if (!wasShutdown && (byte & kShutdown)) {
                // Must run before config_ changes: once the shutdown bit is set,
                // temperatureRegister() returns frozen_ itself. The new train number makes a
                // callback already booked return without doing anything.
                frozen_ = temperatureRegister(seconds);
                ++train_;
            }
            config_ = byte & 0x1F;
            if (wasShutdown && !(config_ & kShutdown))
                startConversions(seconds);
            if ((config_ & kShutdown) && (config_ & kInterrupt))
                setOs(false, seconds);
            else
                setOs(osActive_, seconds); // the polarity may have changed
        }
    } else if (pointer_ != 0 && written_ <= 3) {
        // written_ counts the pointer byte too, so 2 is the MSB and 3 the LSB. 0x4B then 0x80
        // gives 0x4B80, 75.5 C; the limit changes only once both bytes are in.
        writeValue_ = written_ == 2 ? uint16_t(byte << 8) : uint16_t(writeValue_ | (byte & 0x80));
        if (written_ == 3)
            limit(pointer_) = writeValue_;
    }
    return true; // the temperature register ignores what is written to it
}

uint8_t Lm75Sensor::read(double) {
    if (pointer_ == 1)
        return config_;
    uint16_t value = pointer_ == 0 ? reading_ : limit(pointer_);
    return readByte_++ % 2 == 0 ? uint8_t(value >> 8) : uint8_t(value);
}

} // namespace lpc810board
