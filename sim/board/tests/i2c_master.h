#pragma once

#include "manual_clock.h"
#include "net.h"

#include <cstdint>
#include <vector>

// A bit-banging I2C master on two nets with the board's pull-ups, at 100 kHz: it drives SDA
// and SCL through open-drain drivers, reads them back, and moves the clock with every edge.
struct I2cMaster {
    using Net = lpc810board::Net;
    static constexpr double kQuarter = 2.5e-6;

    ManualClock clock;
    std::vector<std::string> notes;
    Net sda{"SDA", Net::Pull::kUp, true, [this](const std::string &n) { notes.push_back(n); }};
    Net scl{"SCL", Net::Pull::kUp, true, [this](const std::string &n) { notes.push_back(n); }};
    Net::Driver &sdaOut = sda.attach("master", Net::Kind::kOpenDrain);
    Net::Driver &sclOut = scl.attach("master", Net::Kind::kOpenDrain);

    void wait(double seconds) { clock.advance(clock.now() + seconds); }
    void line(Net::Driver &d, bool high) {
        wait(kQuarter);
        d.set(high ? Net::Drive::kHigh : Net::Drive::kLow, clock.now());
    }
    void start() { // a repeated start too
        line(sdaOut, true);
        line(sclOut, true);
        line(sdaOut, false);
        line(sclOut, false);
    }
    void stop() {
        line(sdaOut, false);
        line(sclOut, true);
        line(sdaOut, true);
    }
    bool bit(bool out) {
        line(sdaOut, out);
        line(sclOut, true);
        bool in = sda.level();
        line(sclOut, false);
        return in;
    }
    // true when acknowledged
    bool writeByte(uint8_t byte) {
        for (int i = 7; i >= 0; --i)
            bit((byte >> i) & 1);
        return !bit(true);
    }
    uint8_t readByte(bool ack) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte = uint8_t(byte << 1 | bit(true));
        bit(!ack);
        return byte;
    }
    // A whole write: the address, then the bytes while acknowledged; true if all were.
    bool write(uint8_t address, const std::vector<uint8_t> &bytes, bool stopAfter = true) {
        start();
        bool ok = writeByte(uint8_t(address << 1));
        for (size_t i = 0; ok && i < bytes.size(); ++i)
            ok = writeByte(bytes[i]);
        if (stopAfter)
            stop();
        return ok;
    }
    // A read of `n` bytes, the last one NACKed; empty when the address is not acknowledged.
    std::vector<uint8_t> read(uint8_t address, size_t n) {
        start();
        std::vector<uint8_t> bytes;
        if (writeByte(uint8_t(address << 1 | 1)))
            for (size_t i = 0; i < n; ++i)
                bytes.push_back(readByte(i + 1 < n));
        stop();
        return bytes;
    }
};
