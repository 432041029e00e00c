#pragma once

#include "manual_clock.h"
#include "net.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// An SPI bus that the test drives by hand at 1 MHz: SCK, MOSI and /CS from the master, MISO
// pulled up as the chip's pad is by default, so that a released line reads 1. `slave` can
// drive MISO beside the parts, bit for bit with MOSI.
struct SpiBench {
    using Drive = lpc810board::Net::Drive;
    static constexpr double kHalfBit = 0.5e-6;

    ManualClock clock;
    std::vector<std::string> notes;
    lpc810board::Net sck{"SCK", lpc810board::Net::Pull::kUp, false, note()},
        mosi{"MOSI", lpc810board::Net::Pull::kUp, true, note()},
        miso{"MISO", lpc810board::Net::Pull::kUp, true, note()},
        cs{"PIO0_3", lpc810board::Net::Pull::kUp, true, note()};
    lpc810board::Net::Driver &sckOut = sck.attach("master SCK", lpc810board::Net::Kind::kPushPull),
                             &mosiOut = mosi.attach("master", lpc810board::Net::Kind::kPushPull),
                             &csOut = cs.attach("master", lpc810board::Net::Kind::kPushPull),
                             &slaveOut = miso.attach("slave", lpc810board::Net::Kind::kPushPull);
    bool cpol = false, cpha = false, lsbFirst = false;

    explicit SpiBench(bool cpol_ = false, bool cpha_ = false) { setMode(cpol_, cpha_); }

    // The idle level of SCK for the mode; /CS high.
    void setMode(bool cpol_, bool cpha_) {
        cpol = cpol_;
        cpha = cpha_;
        sckOut.set(level(cpol), clock.now());
        csOut.set(Drive::kHigh, clock.now());
    }
    static Drive level(bool high) { return high ? Drive::kHigh : Drive::kLow; }
    void wait(double seconds = kHalfBit) { clock.advance(clock.now() + seconds); }

    void select() {
        csOut.set(Drive::kLow, clock.now());
        wait();
    }
    void deselect() {
        csOut.set(Drive::kHigh, clock.now());
        wait();
    }
    // One word of `bits` bits each way, MSB first unless lsbFirst; the slave drives
    // `slaveWord` if it is not negative.
    uint8_t word(uint8_t out, int slaveWord = -1, unsigned bits = 8) {
        uint8_t in = 0;
        for (unsigned i = 0; i < bits; ++i) {
            unsigned bit = lsbFirst ? i : 7 - i;
            if (cpha)
                sckOut.set(level(!cpol), clock.now()); // leading edge: both sides shift
            mosiOut.set(level((out >> bit) & 1), clock.now());
            if (slaveWord >= 0)
                slaveOut.set(level((slaveWord >> bit) & 1), clock.now());
            wait();
            // The sampling edge: leading with CPHA 0, trailing with CPHA 1.
            sckOut.set(level(cpha ? cpol : !cpol), clock.now());
            in |= uint8_t(miso.level() << bit);
            wait();
            if (!cpha)
                sckOut.set(level(cpol), clock.now());
        }
        return in;
    }
    // A whole transaction: the bytes MISO carried.
    std::vector<uint8_t> transfer(const std::vector<uint8_t> &out,
                                  const std::vector<uint8_t> &slave = {}) {
        std::vector<uint8_t> in;
        select();
        for (size_t i = 0; i < out.size(); ++i)
            in.push_back(word(out[i], i < slave.size() ? slave[i] : -1));
        slaveOut.set(Drive::kReleased, clock.now());
        deselect();
        return in;
    }

  private:
    std::function<void(const std::string &)> note() {
        return [this](const std::string &n) { notes.push_back(n); };
    }
};
