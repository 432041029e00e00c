/*
 * Follows a bus through listeners on SCK and the select: a falling select starts a transaction,
 * sampling edges build words, and a rising select sends one line to the log, stamped with the time
 * the select fell.
 */
#include "spi_decoder.h"

#include <cstdio>

namespace lpc810board {

namespace {

void append(std::string &line, const char *label, const std::vector<uint8_t> &bytes) {
    line += ' ';
    line += label;
    for (uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
    }
}

} // namespace

SpiDecoder::SpiDecoder(Net &sck, Net &mosi, Net *miso, Net &select, Mode mode, BusLog log)
    : mosi_(mosi), miso_(miso), select_(select.name()), mode_(mode), log_(std::move(log)) {
    // The first edge of a bit leaves SCK's idle level: with CPHA 0 it samples, else the second.
    bool sampleLevel = mode_.cpol == mode_.cpha;
    // Modes 0 and 3 therefore sample on the rising edge, modes 1 and 2 on the falling one.
    sck.onChange([this, sampleLevel](bool level, double) {
        if (active_ && level == sampleLevel)
            sample();
    });
    select.onChange([this](bool level, double seconds) {
        if (!level) {
            active_ = true;
            began_ = seconds;
            bits_ = 0;
            mosiBytes_.clear();
            misoBytes_.clear();
        } else if (active_) {
            active_ = false;
            report();
        }
    });
}

void SpiDecoder::sample() {
    // LSB first, each bit enters at bit 7 and moves down, so after eight samples the first one
    // sits in bit 0.
    auto in = [this](uint8_t word, bool bit) {
        return mode_.lsbFirst ? uint8_t(word >> 1 | bit << 7) : uint8_t(word << 1 | bit);
    };
    mosiWord_ = in(mosiWord_, mosi_.level());
    misoWord_ = in(misoWord_, miso_ && miso_->level());
    // bits_ runs on through the transaction. The word registers need no clearing, as eight shifts
    // push out every old bit.
    if (++bits_ % 8 != 0)
        return;
    mosiBytes_.push_back(mosiWord_);
    misoBytes_.push_back(misoWord_);
}

void SpiDecoder::report() {
    if (mosiBytes_.empty())
        return;
    std::string line = "spi " + select_;
    append(line, "mosi", mosiBytes_);
    if (miso_)
        append(line, "miso", misoBytes_);
    log_(began_, line);
}

} // namespace lpc810board
