/*
 * Builds one line of text per I2C transaction from the events of an I2cReceiver and hands it to
 * the BusLog. A start opens the line, bytes and their acknowledges extend it, and a stop, a
 * repeated start or finish() closes it. started_ marks an open line, so a second close reports
 * nothing.
 */
#include "i2c_decoder.h"

#include <cstdio>

namespace lpc810board {

I2cDecoder::I2cDecoder(Net &sda, Net &scl, BusLog log)
    : log_(std::move(log)),
      receiver_(sda, scl,
                I2cReceiver::Hooks{[this](double s) { begin(s); }, [this](double) { end(""); },
                                   [this](uint8_t b, double) {
                                       char text[16];
                                       // The address byte carries the direction in bit 0: 0xA0
                                       // gives " 0x50 W" and 0xA3 gives " 0x51 R".
                                       if (addressed_)
                                           std::snprintf(text, sizeof text, " %02x", b);
                                       else
                                           std::snprintf(text, sizeof text, " 0x%02x %c", b >> 1,
                                                         b & 1 ? 'R' : 'W');
                                       text_ += text;
                                   },
                                   [this](bool ack, double) {
                                       if (!addressed_ && !ack)
                                           text_ += " nack";
                                       else if (addressed_)
                                           text_ += ack ? '+' : '-';
                                       // Set only after the ninth bit, so a byte and its
                                       // acknowledge are formatted under the same value.
                                       addressed_ = true;
                                   },
                                   nullptr}) {}

void I2cDecoder::begin(double seconds) {
    end("");
    started_ = seconds;
    text_ = "i2c";
    addressed_ = false;
}

void I2cDecoder::end(const char *suffix) {
    if (!started_)
        return;
    if (text_ == "i2c")
        text_ += " no address";
    log_(*started_, text_ + suffix);
    started_.reset();
}

void I2cDecoder::finish() {
    end(" (no stop)");
}

} // namespace lpc810board
