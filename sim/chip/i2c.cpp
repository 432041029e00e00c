/*
 * Simulates an I2C block whose master, slave and monitor share one pair of lines. Register writes
 * start work; the master then walks through step_ by scheduled events, while setInputs brings back
 * the levels on the lines and sclChanged and busCondition move the slave, the monitor and the
 * master's waits along. Status changes on a running bus end in setStat, which keeps the interrupt
 * in step, and output goes through drive, which combines the levels the three want. Between bytes,
 * master and slave wait for software by keeping SCL low with their pending flag set.
 */
#include "i2c.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kCfg = 0x00, kStat = 0x04, kIntEnSet = 0x08, kIntEnClr = 0x0C, kTimeout = 0x10,
                   kDiv = 0x14, kIntStat = 0x18, kMstCtl = 0x20, kMstTime = 0x24, kMstDat = 0x28,
                   kSlvCtl = 0x40, kSlvDat = 0x44, kSlvAdr = 0x48, kSlvQual = 0x58,
                   kMonRxDat = 0x80;
constexpr uint32_t kStatReset = 0x801; // MSTPENDING (idle) and SLVNOTSTR
constexpr Register kRegisters[] = {
    {kCfg, "CFG"},
    {kStat, "STAT", 0, kStatReset},
    {kIntEnSet, "INTENSET"},
    {kIntEnClr, "INTENCLR"},
    {kTimeout, "TIMEOUT", 0, 0xFFFF},
    {kDiv, "DIV"},
    // STAT masked by INTENSET, so 0 after reset with no enable set. The other value given for
    // it, 0x801, is STAT's own reset value, which the masking cannot give.
    {kIntStat, "INTSTAT", kReadOnly},
    {kMstCtl, "MSTCTL"},
    {kMstTime, "MSTTIME", 0, 0x77},
    {kMstDat, "MSTDAT"},
    {kSlvCtl, "SLVCTL"},
    {kSlvDat, "SLVDAT"},
    {kSlvAdr, "SLVADR", 0, 0x01, 4},
    // Bit 0 is QUALMODE0, the range mode, in one source and reserved in the other: the mode is
    // kept, as a block that has it reads back what was written.
    {kSlvQual, "SLVQUAL0"},
    // A read takes the byte and lets the monitor's stretch go.
    {kMonRxDat, "MONRXDAT", kReadOnly | kUnstable},
};

constexpr uint32_t kMstEn = 1u << 0, kSlvEn = 1u << 1, kMonEn = 1u << 2, kTimeoutEn = 1u << 3,
                   kMonClkStr = 1u << 4;
constexpr uint32_t kMstPending = 1u << 0, kMstState = 7u << 1, kMstArbLoss = 1u << 4,
                   kMstStStpErr = 1u << 6, kSlvPending = 1u << 8, kSlvState = 3u << 9,
                   kSlvNotStr = 1u << 11, kSlvIdx = 3u << 12, kSlvSel = 1u << 14,
                   kSlvDesel = 1u << 15, kMonRdy = 1u << 16, kMonOv = 1u << 17,
                   kMonActive = 1u << 18, kMonIdle = 1u << 19, kEventTimeout = 1u << 24,
                   kSclTimeout = 1u << 25;
// The flags that a 1 written to STAT clears. The pending and ready flags are left out: they fall
// when software acts on them through MSTCTL, SLVCTL or MONRXDAT.
constexpr uint32_t kStatW1c =
    kMstArbLoss | kMstStStpErr | kSlvDesel | kMonOv | kMonIdle | kEventTimeout | kSclTimeout;
constexpr uint32_t kIntEnMask = kStatW1c | kMstPending | kSlvPending | kSlvNotStr | kMonRdy;
// Values of the MSTSTATE field, placed at bits 3:1 of STAT by a shift of 1.
constexpr unsigned kIdle = 0, kReceiveReady = 1, kTransmitReady = 2, kNackAddress = 3,
                   kNackData = 4;
// Values of the SLVSTATE field, placed at bits 10:9 of STAT.
constexpr unsigned kSlaveAddress = 0, kSlaveReceive = 1, kSlaveTransmit = 2;
constexpr uint32_t kContinue = 1u << 0, kStart = 1u << 1, kStop = 1u << 2; // MSTCTL
constexpr uint32_t kSlvNack = 1u << 1;                                     // SLVCTL
// Flags that monitorByte puts above the eight data bits in MONRXDAT.
constexpr uint32_t kMonStart = 1u << 8, kMonRestart = 1u << 9, kMonNack = 1u << 10;
} // namespace

I2c::I2c(Scheduler &scheduler, Notes &notes)
    : Peripheral("I2C", kRegisters), scheduler_(scheduler), notes_(notes),
      master_(scheduler, [this](uint64_t cycle) { masterStep(cycle); }),
      slaveLet_(scheduler,
                [this](uint64_t) {
                    // The end of a slave stretch, one clock() after slaveRelease. The status is
                    // set before drive, as the rising SCL may run sclChanged at once.
                    sScl_ = true;
                    setStat(kSlvNotStr, true);
                    drive();
                }),
      eventTimeout_(scheduler, [this](uint64_t) { setStat(kEventTimeout, true); }),
      sclTimeout_(scheduler, [this](uint64_t) { setStat(kSclTimeout, true); }) {
    reset();
}

// The events are cancelled first, so that none scheduled before the reset acts on the fresh state.
// sda_ and scl_ stay as they are: they hold what was last read from the lines, not what the block
// drives.
void I2c::reset() {
    master_.cancel();
    slaveLet_.cancel();
    eventTimeout_.cancel();
    sclTimeout_.cancel();
    cfg_ = inten_ = div_ = mstdat_ = slvdat_ = slvqual_ = monrxdat_ = 0;
    stat_ = kStatReset;
    timeout_ = 0xFFFF;
    msttime_ = 0x77;
    // Bit 0 set disables an address, so after reset match finds none, even with the slave enabled.
    for (uint32_t &a : slvadr_)
        a = 0x01;
    mSda_ = mScl_ = sSda_ = sScl_ = monScl_ = true;
    step_ = Step::kNone;
    slave_ = Slave::kIdle;
    selected_ = stopThenStart_ = false;
    busActive_ = false;
    bits_ = byte_ = 0;
    busFreeAt_ = 0;
    drive();
    irq.set(false, double(scheduler_.now()));
}

// Recomputes the interrupt from STAT and the enables on each call. A call with no bits, setStat(0,
// false), changes no status and is how a write to INTENSET or INTENCLR takes effect on the
// interrupt.
void I2c::setStat(uint32_t bits, bool on) {
    stat_ = on ? stat_ | bits : stat_ & ~bits;
    irq.set((stat_ & inten_) != 0, double(scheduler_.now()));
}

// Replaces the masked bits: those in the mask but not in the value end up 0. With STAT 0x801, mask
// 0x0F and value 2 << 1 | 1, the result is 0x805. The old bits are cleared without touching the
// interrupt, which thus sees just the final value.
void I2c::setField(uint32_t mask, uint32_t value) {
    stat_ &= ~mask;
    setStat(value & mask, true);
}

// The chip's pads are push-pull unless IOCON's open-drain bit is set: a released line is then
// driven high, and a part that holds it low meets the pad in contention (the net reads low), as
// on the chip.
void I2c::drive() {
    // A line is high only if each function lets it go, the wired-AND of the bus. Callers set their
    // step and status before they call this, since the new level can come back through setInputs
    // before it returns.
    double now = double(scheduler_.now());
    sda.set(mSda_ && sSda_, now);
    scl.set(mScl_ && sScl_ && monScl_, now);
}

// Tells whether bus traffic can raise an interrupt through the slave or the monitor: the function
// must be on and at least one of its flags enabled. The master's flags and the time-outs are not
// counted.
bool I2c::interruptsOnBus() const {
    uint32_t slave = kSlvPending | kSlvNotStr | kSlvDesel, monitor = kMonRdy | kMonOv | kMonIdle;
    return (on(kSlvEn) && (inten_ & slave)) || (on(kMonEn) && (inten_ & monitor));
}

// The low four bits of TIMEOUT count as ones, so the time is a multiple of 16 clocks: 0x123F gives
// (0x123 + 1) * 16 = 4672 times clock(). The product is formed in 64 bits.
uint64_t I2c::timeoutCycles() const {
    return (uint64_t((timeout_ >> 4) & 0xFFF) + 1) * 16 * clock();
}

// Reads a register without side effects; read calls it and then adds what a real access does.
bool I2c::peek(uint32_t offset, unsigned, uint32_t &value) {
    switch (offset) {
    case kCfg:
        value = cfg_;
        return true;
    case kStat:
        value = stat_;
        return true;
    case kIntEnSet:
        value = inten_;
        return true;
    case kIntStat:
        value = stat_ & inten_;
        return true;
    case kTimeout:
        value = timeout_;
        return true;
    case kDiv:
        value = div_;
        return true;
    case kMstTime:
        value = msttime_;
        return true;
    case kMstDat:
        value = mstdat_;
        return true;
    case kSlvDat:
        value = slvdat_;
        return true;
    case kSlvQual:
        value = slvqual_;
        return true;
    case kMonRxDat:
        value = monrxdat_;
        return true;
    case kIntEnClr:
    case kMstCtl: // its bits start actions and read 0
    case kSlvCtl:
        value = 0;
        return true;
    default:
        // The four slave addresses lie at 0x48 to 0x54, one per word: 0x50 is index 2. An offset
        // between words is refused.
        if (offset >= kSlvAdr && offset < kSlvAdr + 16 && offset % 4 == 0) {
            value = slvadr_[(offset - kSlvAdr) / 4];
            return true;
        }
        return false;
    }
}

bool I2c::read(uint32_t offset, unsigned size, uint32_t &value) {
    if (!peek(offset, size, value))
        return false;
    // Taking the byte makes room for the next one, so the hold that sclChanged put on SCL for an
    // unread byte ends here.
    if (offset == kMonRxDat) {
        setStat(kMonRdy, false);
        if (!monScl_) {
            monScl_ = true;
            drive();
        }
    }
    return true;
}

bool I2c::write(uint32_t offset, unsigned, uint32_t value) {
    switch (offset) {
    case kCfg: {
        // The old value shows which enables go from 1 to 0, so that writing CFG again with a
        // function still off does not reset it a second time.
        uint32_t was = cfg_;
        cfg_ = value & 0x1F;
        // A function switched off is reset; its settings stay.
        if ((was & kMstEn) && !on(kMstEn))
            masterIdle(0);
        // Cancelling slaveLet_ keeps a late release from acting on a slave that is off. Both lines
        // are let go, or a slave switched off in a stretch would hold the bus for good.
        if ((was & kSlvEn) && !on(kSlvEn)) {
            slaveLet_.cancel();
            slave_ = Slave::kIdle;
            selected_ = false;
            sSda_ = sScl_ = true;
            setField(kSlvPending | kSlvState | kSlvSel | kSlvNotStr, kSlvNotStr);
        }
        // The monitor's hold on SCL ends when either the monitor or its clock stretching is off.
        // Its ready and active flags are cleared just when the monitor itself is off.
        if (((was & kMonEn) && !on(kMonEn)) || !on(kMonClkStr)) {
            monScl_ = true;
            if (!on(kMonEn))
                setStat(kMonRdy | kMonActive, false);
        }
        if (!on(kTimeoutEn)) {
            eventTimeout_.cancel();
            sclTimeout_.cancel();
            setStat(kEventTimeout | kSclTimeout, false);
        } else if (!(was & kTimeoutEn)) {
            // The time-outs normally start from line changes. When they are enabled in
            // mid-transfer, the bus may already be active or SCL already low, so both are started
            // here from the present state.
            busEvent();
            if (!scl_)
                sclTimeout_.schedule(scheduler_.now() + timeoutCycles());
        }
        drive();
        break;
    }
    case kStat:
        setStat(value & kStatW1c, false);
        break;
    case kIntEnSet:
        inten_ |= value & kIntEnMask;
        setStat(0, false);
        break;
    case kIntEnClr:
        inten_ &= ~value;
        setStat(0, false);
        break;
    case kTimeout:
        if (on(kTimeoutEn))
            notes_.once("I2C TIMEOUT written with the time-outs enabled: the new value counts "
                        "from the next bus event");
        // The low four bits always read back as ones: 0x1234 is kept as 0x123F.
        timeout_ = (value & 0xFFF0) | 0xF;
        break;
    case kDiv:
        div_ = value & 0xFFFF;
        break;
    case kMstCtl:
        masterControl(value);
        break;
    case kMstTime:
        msttime_ = value & 0x77;
        break;
    case kMstDat:
        mstdat_ = value & 0xFF;
        break;
    case kSlvCtl:
        slaveControl(value);
        break;
    case kSlvDat:
        slvdat_ = value & 0xFF;
        break;
    case kSlvQual:
        slvqual_ = value & 0xFF;
        break;
    case kIntStat:
    case kMonRxDat:
        break;
    default:
        if (offset >= kSlvAdr && offset < kSlvAdr + 16 && offset % 4 == 0) {
            slvadr_[(offset - kSlvAdr) / 4] = value & 0xFF;
            break;
        }
        return false;
    }
    return true;
}

// ---- The lines as read ----

// A change that arrives while another is handled (the block's own output, heard back through
// its pads) is handled after it, in order; SCL before SDA when both change at once.
void I2c::setInputs(bool sda, bool scl) {
    // A nested call just records the new levels and returns; the loop of the outer call picks them
    // up. This keeps one edge from being handled inside another, with bits_ and step_ half
    // updated.
    nextSda_ = sda;
    nextScl_ = scl;
    if (handling_)
        return;
    handling_ = true;
    while (scl_ != nextScl_ || sda_ != nextSda_) {
        if (scl_ != nextScl_) {
            scl_ = nextScl_;
            sclChanged();
        } else {
            sda_ = nextSda_;
            sdaChanged();
        }
    }
    handling_ = false;
}

void I2c::sdaChanged() {
    if (scl_)
        busCondition(!sda_); // SDA falling while SCL is high is a start, rising a stop
}

// The rising edge samples and the falling edge acts. bits_ counts the rises in the current byte: 1
// to 8 for data, 9 for the acknowledge. On the fall after the 8th the slave answers or asks
// software, on the fall after the 9th the byte ends.
void I2c::sclChanged() {
    uint64_t now = scheduler_.now();
    // Measures one unbroken low phase: each fall starts it and each rise cancels it.
    if (on(kTimeoutEn)) {
        if (scl_)
            sclTimeout_.cancel();
        else
            sclTimeout_.schedule(now + timeoutCycles());
    }
    busEvent();
    if (scl_) {
        // Bits count only between a start and a stop. Data comes in most significant bit first.
        if (busActive_) {
            if (bits_ < 8)
                shift_ = (shift_ << 1 | uint32_t(sda_)) & 0xFF;
            else
                ack_ = sda_;
            ++bits_;
            // By the ninth rise the acknowledge is known, and byte_ has not moved on yet, so
            // monitorByte can still tell the address byte by byte_ being 0.
            if (bits_ == 9)
                monitorByte();
        }
        if (step_ == Step::kBitHigh)
            bitHigh();
        else if (step_ == Step::kStopHigh || step_ == Step::kRestartHigh)
            masterStep(now);
        return;
    }
    // Another master pulls SCL low in this one's high phase: its low phase starts now (clock
    // synchronisation, the wired-AND of the two clocks).
    if (step_ == Step::kBitFall) {
        master_.cancel();
        masterStep(now);
    }
    if (!busActive_)
        return;
    // The eighth bit is over and SCL is low, so SDA may change for the acknowledge slot.
    if (bits_ == 8) {
        switch (slave_) {
        case Slave::kAddress: {
            // The shift drops the R/W bit: 0xA1 on the bus is address 0x50. Without a match the
            // slave sleeps until the next start, and a selection kept over a repeated start ends.
            int n = match(shift_ >> 1);
            if (n < 0) {
                deselect();
                slave_ = Slave::kIdle;
                break;
            }
            // SLVDAT gets the address with its R/W bit; slaveControl later takes the direction
            // from bit 0.
            slvdat_ = shift_;
            setField(kSlvIdx | kSlvState, uint32_t(n) << 12 | kSlaveAddress << 9);
            slaveStretch();
            break;
        }
        case Slave::kReceive:
            slvdat_ = shift_;
            setField(kSlvState, kSlaveReceive << 9);
            slaveStretch();
            break;
        case Slave::kTransmit:
            sSda_ = true; // the master acknowledges
            drive();
            break;
        case Slave::kIdle:
            break;
        }
    } else if (bits_ == 9) {
        // The acknowledge slot is over. byte_ counts the bytes since the start, and 0 marks the
        // address.
        bits_ = 0;
        bool address = byte_++ == 0;
        if (slave_ == Slave::kReceive || (slave_ == Slave::kTransmit && address)) {
            sSda_ = true; // the slave's own acknowledge ends
            drive();
        }
        if (slave_ == Slave::kTransmit) {
            // After its address or a byte the master acknowledged, the transmitting slave holds
            // SCL until software supplies the next byte.
            if (address || !ack_) {
                setField(kSlvState, kSlaveTransmit << 9);
                slaveStretch();
            } else { // the master's NACK ends what it reads
                deselect();
                slave_ = Slave::kIdle;
            }
        }
        // With MONCLKSTR, an unread byte holds the bus here, before a further one can overwrite or
        // lose it.
        if (on(kMonEn) && on(kMonClkStr) && (stat_ & kMonRdy)) {
            monScl_ = false;
            drive();
        }
    } else if (slave_ == Slave::kTransmit && bits_ > 0) {
        // slaveControl has already put bit 7 out, so the fall after the first rise (bits_ 1) sends
        // bit 6, and so on down to bit 0.
        sSda_ = (txByte_ >> (7 - bits_)) & 1;
        drive();
    }
}

// The range test for masterBusy relies on the order of Step's enumerators. The master's own starts
// and stops come from steps outside that range, so they do not count as errors.
void I2c::busCondition(bool start) {
    busEvent();
    bool masterBusy = step_ >= Step::kBitSda && step_ <= Step::kBitFall;
    if (masterBusy && on(kMstEn))
        masterIdle(kMstStStpErr); // a start or stop in the middle of its byte
    if (start) {
        // A start with no stop before it is a repeated one. selected_ is left alone, so a repeated
        // start to the same slave reports no deselection.
        monFlags_ = busActive_ ? kMonRestart : kMonStart;
        busActive_ = true;
        bits_ = byte_ = 0;
        if (on(kMonEn))
            setStat(kMonActive, true);
        if (on(kSlvEn)) {
            slave_ = Slave::kAddress;
            sSda_ = true;
            drive();
        }
        return;
    }
    bool was = busActive_;
    busActive_ = false;
    // A new start must wait one low phase after the stop; beginStart keeps to this.
    busFreeAt_ = scheduler_.now() + lowCycles();
    // busEvent above has just restarted this time-out, as the bus still counted as active; an idle
    // bus must not time out.
    eventTimeout_.cancel();
    if (on(kMonEn) && was) {
        setStat(kMonActive, false);
        setStat(kMonIdle, true);
    }
    deselect();
    slave_ = Slave::kIdle;
    sSda_ = true;
    drive();
    if (step_ == Step::kWaitBus)
        beginStart();
}

// Called on each SCL change, start and stop, so the time-out measures silence within a transfer.
void I2c::busEvent() {
    if (on(kTimeoutEn) && busActive_)
        eventTimeout_.schedule(scheduler_.now() + timeoutCycles());
}

// ---- The monitor ----

void I2c::monitorByte() {
    if (!on(kMonEn))
        return;
    if (stat_ & kMonRdy) { // only without MONCLKSTR: the byte is lost
        setStat(kMonOv, true);
        return;
    }
    // The start flags go with the first byte after a start only: 0xA0 after a start gives 0x1A0 if
    // acknowledged and 0x5A0 if not.
    monrxdat_ = shift_ | (monFlags_ & (byte_ == 0 ? ~0u : 0)) | (ack_ ? kMonNack : 0);
    setStat(kMonRdy, true);
}

// ---- The slave ----

int I2c::match(unsigned address) const {
    if (!on(kSlvEn))
        return -1;
    // The lowest enabled index that matches wins. The qualifier applies to address 0 alone, and a
    // qualifier of 0 leaves an exact match. With own address 0x50, SLVQUAL 0x06 ignores the low
    // two address bits and takes 0x50 to 0x53; SLVQUAL 0xAF has bit 0 set and takes the range 0x50
    // to 0x57.
    for (unsigned n = 0; n < 4; ++n) {
        if (slvadr_[n] & 1)
            continue;
        unsigned own = slvadr_[n] >> 1, qual = slvqual_ >> 1;
        bool hit = own == address;
        if (n == 0 && qual != 0)
            hit = slvqual_ & 1 ? own <= address && address <= qual
                               : ((own ^ address) & ~qual & 0x7F) == 0;
        if (hit)
            return int(n);
    }
    return -1;
}

// Called with SCL already low, so holding it lengthens the low phase until software answers
// through SLVCTL.
void I2c::slaveStretch() {
    sScl_ = false;
    setField(kSlvNotStr | kSlvPending, kSlvPending);
    drive();
}

// Pending falls at once, but SCL is let go a clock() later, so that the SDA level slaveControl has
// just set is there before SCL can rise.
void I2c::slaveRelease() {
    setStat(kSlvPending, false);
    slaveLet_.schedule(scheduler_.now() + clock());
}

void I2c::deselect() {
    // A stop or a foreign address on the bus raises SLVDESEL only if this slave had been selected.
    if (!selected_)
        return;
    selected_ = false;
    setField(kSlvSel | kSlvDesel, kSlvDesel);
}

void I2c::slaveControl(uint32_t value) {
    if (!(value & (kContinue | kSlvNack)))
        return;
    if (!on(kSlvEn) || !(stat_ & kSlvPending)) {
        notes_.once("I2C SLVCTL written while the slave is not pending: ignored");
        return;
    }
    unsigned state = (stat_ & kSlvState) >> 9;
    bool nack = (value & kSlvNack) != 0;
    if (state == kSlaveTransmit) {
        if (nack)
            notes_.once("I2C SLVNACK while the slave transmits: it continues with SLVDAT");
        // The byte is copied, so a later write to SLVDAT does not disturb the bits still to go
        // out.
        txByte_ = slvdat_;
        sSda_ = (txByte_ >> 7) & 1;
    } else if (nack) {
        // SDA left high is the NACK. The slave then takes no part until the next start; refusing
        // an address also ends an earlier selection.
        sSda_ = true;
        if (state == kSlaveAddress)
            deselect();
        slave_ = Slave::kIdle;
    } else {
        // SDA low is the ACK. After an address it also selects the slave and fixes the direction;
        // after a received byte the slave just goes on receiving.
        sSda_ = false;
        if (state == kSlaveAddress) {
            selected_ = true;
            setStat(kSlvSel, true);
            slave_ = slvdat_ & 1 ? Slave::kTransmit : Slave::kReceive;
        }
    }
    drive();
    slaveRelease();
}

// ---- The master ----

void I2c::masterControl(uint32_t value) {
    if (!(value & (kContinue | kStart | kStop)))
        return;
    if (!on(kMstEn) || !(stat_ & kMstPending)) {
        notes_.once("I2C MSTCTL written while the master is disabled or busy: ignored");
        return;
    }
    unsigned state = (stat_ & kMstState) >> 1;
    uint64_t now = scheduler_.now();
    setStat(kMstArbLoss | kMstStStpErr, false);
    // An idle master reacts to MSTSTART alone; for a stop or continue it stays pending.
    if (state == kIdle) {
        if (!(value & kStart))
            return;
        setStat(kMstPending, false);
        beginStart();
        return;
    }
    setStat(kMstPending, false);
    // With both bits set the stop goes first, and the end of the stop step reads this to begin the
    // new start.
    stopThenStart_ = (value & (kStart | kStop)) == (kStart | kStop);
    if (state == kReceiveReady) {
        // The byte read gets its acknowledge: an ACK to go on, a NACK before a stop or a start.
        acknowledge(!(value & (kStart | kStop)), value & kStop    ? After::kStop
                                                 : value & kStart ? After::kRestart
                                                                  : After::kContinue);
        return;
    }
    if (value & kStop)
        stopFrom(now);
    else if (value & kStart)
        restartFrom(now);
    else if (state == kTransmitReady) {
        // Sends MSTDAT as a data byte. SCL has been low since the last bit, so the next low phase
        // is counted from now.
        address_ = receiving_ = false;
        bit_ = 0;
        bitFrom(now);
    } else {
        notes_.once("I2C MSTCONTINUE after a NACK: the master needs a stop or a start");
        setStat(kMstPending, true);
    }
}

// Letting both lines go with SCL high and SDA low makes the stop condition. step_ is cleared
// before drive, so that the edges it causes find no master step waiting.
void I2c::masterIdle(uint32_t flag) {
    master_.cancel();
    step_ = Step::kNone;
    stopThenStart_ = false;
    mSda_ = mScl_ = true;
    setField(kMstState | kMstPending | flag, kMstPending | flag);
    drive();
}

// mScl_ is not touched: after a byte the master still holds SCL low, and the bus waits until
// software writes MSTCTL.
void I2c::masterPending(unsigned state) {
    step_ = Step::kNone;
    setField(kMstState | kMstPending, state << 1 | kMstPending);
}

// From idle: the bus must be free (a stop seen and the bus free time since).
void I2c::beginStart() {
    // Here no event is scheduled; the stop that frees the bus calls this again from busCondition.
    if (busActive_) {
        step_ = Step::kWaitBus;
        return;
    }
    step_ = Step::kStartSda;
    // After a stop at cycle 1000 with a low phase of 150 cycles, the start comes at 1150 or later.
    master_.schedule(std::max(scheduler_.now(), busFreeAt_));
}

// SDA changes one clock() after SCL fell, so the change cannot be taken for a start or stop.
// lowStart_ is kept because the rise is timed from it, not from the SDA change.
void I2c::bitFrom(uint64_t lowStart) {
    lowStart_ = lowStart;
    step_ = Step::kBitSda;
    master_.schedule(lowStart + clock());
}

// The level the master puts on SDA for this bit: 1 lets the line go.
bool I2c::bitLevel() const {
    // Slot 8 is the acknowledge: a receiver drives it, a sender lets SDA go and listens. Data goes
    // out from bit 7 down; 0xA0 gives 1, 0, 1 and then zeros.
    if (bit_ == 8)
        return receiving_ ? ackLevel_ : true;
    return receiving_ || ((mstdat_ >> (7 - bit_)) & 1);
}

void I2c::acknowledge(bool ack, After after) {
    // The receiving master stopped before slot 8 to let software choose. What follows is kept in
    // after_ until bitDone has seen the slot through.
    bit_ = 8;
    ackLevel_ = !ack;
    after_ = after;
    bitFrom(scheduler_.now());
}

// SCL let go; the high phase starts once it reads high, which is at once without a pad or with
// nobody stretching it.
void I2c::releaseScl(Step waiting) {
    mScl_ = true;
    step_ = waiting;
    drive();
    // If the rising edge already came back during drive, sclChanged has run the step and step_ has
    // moved on; the test keeps it from running twice.
    if (step_ == waiting && scl_) {
        if (waiting == Step::kBitHigh)
            bitHigh();
        else
            masterStep(scheduler_.now());
    }
}

void I2c::bitHigh() {
    sampled_ = sda_;
    // A 1 the master sends that reads 0: another transmitter holds SDA, the master gives way.
    bool sends = !receiving_ && bit_ < 8;
    // Received bits and the acknowledge slot are exempt, as a 0 there need not mean a lost
    // arbitration.
    if (sends && level_ && !sampled_) {
        masterIdle(kMstArbLoss);
        return;
    }
    step_ = Step::kBitFall;
    // Counted from the moment SCL reads high, so a stretch by another part lengthens the low phase
    // and leaves the high phase whole.
    master_.schedule(scheduler_.now() + highCycles());
}

void I2c::bitDone() {
    uint64_t now = scheduler_.now();
    if (bit_ < 8) {
        if (receiving_)
            rxByte_ = (rxByte_ << 1 | uint32_t(sampled_)) & 0xFF;
        // A sender goes straight on to slot 8 for the acknowledge; a receiver stops after bit 7
        // and hands the byte to software first.
        if (++bit_ < 8 || !receiving_) {
            bitFrom(now);
            return;
        }
        mstdat_ = rxByte_;
        masterPending(kReceiveReady);
        return;
    }
    if (receiving_) { // the master's acknowledge went out
        if (after_ == After::kStop)
            stopFrom(now);
        else if (after_ == After::kRestart)
            restartFrom(now);
        else {
            bit_ = 0;
            bitFrom(now);
        }
        return;
    }
    bool ack = !sampled_;
    // With 0xA1 acknowledged, for example, reading starts without asking software, whose first
    // pending state is then the received byte.
    if (address_ && ack && (mstdat_ & 1)) { // address + R: the first byte comes at once
        receiving_ = true;
        address_ = false;
        bit_ = 0;
        bitFrom(now);
        return;
    }
    masterPending(ack ? kTransmitReady : address_ ? kNackAddress : kNackData);
}

void I2c::stopFrom(uint64_t lowStart) {
    // SDA is pulled low while SCL is low, so that its rise with SCL high can make the stop.
    lowStart_ = lowStart;
    step_ = Step::kStopSda;
    master_.schedule(lowStart + clock());
}

void I2c::restartFrom(uint64_t lowStart) {
    // SDA is let go while SCL is low, so that it can fall again with SCL high for the repeated
    // start.
    lowStart_ = lowStart;
    step_ = Step::kRestartSda;
    master_.schedule(lowStart + clock());
}

// Runs the step that is due, by event or by an SCL edge. A bit goes through kBitSda, kBitRise,
// kBitHigh and kBitFall; the high step is run by bitHigh, as it waits for SCL and not for a time.
void I2c::masterStep(uint64_t cycle) {
    switch (step_) {
    case Step::kStartSda:
        // Checked again because the bus may have been taken between beginStart and this event.
        if (busActive_) { // another master started first
            step_ = Step::kWaitBus;
            return;
        }
        [[fallthrough]];
    case Step::kRestartFall:
        step_ = Step::kStartScl;
        mSda_ = false;
        drive();
        master_.schedule(cycle + highCycles()); // the start's hold time
        return;
    case Step::kStartScl:
        mScl_ = false;
        drive();
        address_ = true;
        receiving_ = false;
        bit_ = 0;
        bitFrom(cycle);
        return;
    case Step::kBitSda:
        level_ = bitLevel();
        mSda_ = level_;
        drive();
        step_ = Step::kBitRise;
        master_.schedule(lowStart_ + lowCycles());
        return;
    case Step::kBitRise:
        releaseScl(Step::kBitHigh);
        return;
    case Step::kBitFall:
        mScl_ = false;
        // Cleared before drive, so that the master's own falling edge is not taken by sclChanged
        // for another master's.
        step_ = Step::kNone;
        drive();
        bitDone();
        return;
    case Step::kStopSda:
        mSda_ = false;
        drive();
        step_ = Step::kStopRise;
        master_.schedule(lowStart_ + lowCycles());
        return;
    case Step::kStopRise:
        releaseScl(Step::kStopHigh);
        return;
    case Step::kStopHigh:
        step_ = Step::kStopEnd;
        master_.schedule(cycle + highCycles()); // the stop's set-up time
        return;
    case Step::kStopEnd: {
        // Copied first, as masterIdle clears stopThenStart_.
        bool start = stopThenStart_;
        masterIdle(0); // SDA rises: the stop
        if (start) {
            // masterIdle has just reported the master as pending; with a start still to come it is
            // busy.
            setStat(kMstPending, false);
            beginStart();
        }
        return;
    }
    case Step::kRestartSda:
        mSda_ = true;
        drive();
        step_ = Step::kRestartRise;
        master_.schedule(lowStart_ + lowCycles());
        return;
    case Step::kRestartRise:
        releaseScl(Step::kRestartHigh);
        return;
    case Step::kRestartHigh:
        step_ = Step::kRestartFall;
        master_.schedule(cycle + lowCycles()); // the repeated start's set-up time
        return;
    default:
        return;
    }
}

void I2c::state(StateIo &io) {
    io.section("i2c");
    // The events belong with step_ and the line levels below: masterStep acts on step_ when
    // master_ fires, so a transfer in mid-bit needs them all to go on.
    io(sda, scl, irq, master_, slaveLet_, eventTimeout_, sclTimeout_);
    io(cfg_, stat_, inten_, timeout_, div_, msttime_, mstdat_, slvdat_, slvqual_, monrxdat_);
    io(slvadr_, sda_, scl_, nextSda_, nextScl_, handling_, mSda_, mScl_, sSda_, sScl_, monScl_);
    io(busActive_, bits_, byte_, shift_, ack_, monFlags_, busFreeAt_);
    io(step_, lowStart_, bit_, receiving_, address_, level_, sampled_, ackLevel_);
    io(stopThenStart_, after_, rxByte_, slave_, selected_, txByte_);
}

} // namespace lpc810sim
