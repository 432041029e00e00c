/*
 * Turns the edges of SDA and SCL into bus events in I2cReceiver, and those events into a part's
 * answers in I2cTarget. The order within a byte matters: the eighth rising edge calls byte(),
 * which decides the acknowledge; the next falling edge drives it; the ninth rising edge calls
 * ack(), which picks the next phase; the falling edge after that releases SDA or puts out the
 * first bit of a read.
 */
#include "i2c_target.h"

namespace lpc810board {

I2cReceiver::I2cReceiver(Net &sda, Net &scl, Hooks hooks)
    : sda_(sda), scl_(scl), hooks_(std::move(hooks)) {
    sda_.onChange([this](bool level, double seconds) { sdaChanged(level, seconds); });
    scl_.onChange([this](bool level, double seconds) { sclChanged(level, seconds); });
}

void I2cReceiver::sdaChanged(bool level, double seconds) {
    if (!scl_.level())
        return; // data changing while the clock is low
    if (!level) {
        busy_ = true;
        // A repeated start drops a partly received byte.
        bits_ = 0;
        if (hooks_.start)
            hooks_.start(seconds);
    } else if (busy_) {
        busy_ = false;
        if (hooks_.stop)
            hooks_.stop(seconds);
    }
}

void I2cReceiver::sclChanged(bool level, double seconds) {
    if (!busy_)
        return;
    if (!level) {
        // The fall after the ninth bit opens the next byte, so the low hook gets 0 here, not 9.
        if (bits_ == 9)
            bits_ = 0;
        if (hooks_.low)
            hooks_.low(bits_, seconds);
        return;
    }
    bool bit = sda_.level();
    if (bits_ < 8) {
        shift_ = uint8_t(shift_ << 1 | bit);
        if (++bits_ == 8 && hooks_.byte)
            hooks_.byte(shift_, seconds);
    } else if (bits_ == 8) {
        bits_ = 9;
        if (hooks_.ack)
            hooks_.ack(!bit, seconds);
    }
}

I2cTarget::I2cTarget(Net &sda, Net &scl, std::string name, Device &device)
    : device_(device), driver_(sda.attach(std::move(name), Net::Kind::kOpenDrain)),
      receiver_(sda, scl,
                I2cReceiver::Hooks{[this](double s) { start(s); }, [this](double s) { stop(s); },
                                   [this](uint8_t b, double s) { byte(b, s); },
                                   [this](bool a, double s) { ack(a, s); },
                                   [this](unsigned bits, double s) { low(bits, s); }}) {}

void I2cTarget::setFault(Fault fault, double seconds) {
    // Stored first because pullLow reads it: kHoldSda takes SDA low at once, the other values let
    // it go.
    fault_ = fault;
    pullLow(false, seconds);
}

void I2cTarget::pullLow(bool low, double seconds) {
    driver_.set(low || fault_ == Fault::kHoldSda ? Net::Drive::kLow : Net::Drive::kReleased,
                seconds);
}

void I2cTarget::start(double seconds) {
    phase_ = Phase::kAddress;
    acking_ = false;
    pullLow(false, seconds);
}

void I2cTarget::stop(double seconds) {
    phase_ = Phase::kIdle;
    acking_ = false;
    pullLow(false, seconds);
    if (selected_) {
        selected_ = false;
        device_.stopped(seconds);
    }
}

void I2cTarget::byte(uint8_t byte, double seconds) {
    switch (phase_) {
    case Phase::kAddress:
        reading_ = byte & 1;
        // 0xA1 means address 0x50 with the read bit set. Under a fault the device is not asked at
        // all.
        acking_ = fault_ == Fault::kNone && device_.select(byte >> 1, reading_, seconds);
        // Kept across a repeated start, so a dummy write followed by a read ends in a single
        // stopped().
        selected_ |= acking_;
        break;
    case Phase::kWrite:
        acking_ = device_.write(byte, seconds);
        break;
    case Phase::kRead:
    case Phase::kIdle:
        break;
    }
}

void I2cTarget::ack(bool ack, double) {
    if (phase_ == Phase::kAddress)
        phase_ = !acking_ ? Phase::kIdle : reading_ ? Phase::kRead : Phase::kWrite;
    else if (phase_ == Phase::kRead && !ack)
        phase_ = Phase::kIdle; // the master's NACK ends the read
    acking_ = false;
}

void I2cTarget::low(unsigned bits, double seconds) {
    if (phase_ != Phase::kRead) {
        pullLow(bits == 8 && acking_, seconds);
        return;
    }
    // Fetched once per byte, at its first low. For 0xA0, SDA is released at bits 0, pulled low at
    // bits 1 and released at bits 2.
    if (bits == 0)
        out_ = device_.read(seconds);
    // Bits 7..0, then SDA let go for the master's acknowledge.
    pullLow(bits < 8 && !((out_ >> (7 - bits)) & 1), seconds);
}

} // namespace lpc810board
