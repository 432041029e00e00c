/*
 * Models an asynchronous serial port as registers plus two event-driven paths that share the STAT
 * flags. Outgoing, a TXDATA write fills the holding register, startFrame moves it to the shift
 * state, and edge and scheduleFrom walk the line from level change to level change until the frame
 * ends. Incoming, setRxd passes line changes to the frame receiver, whose deadlines rxDeadline_
 * serves and whose finished characters arrive in received. Apart from construction and reset, flag
 * changes go through setStat, which also drives the interrupt line.
 */
#include "usart.h"

#include <cmath>

namespace lpc810sim {

namespace {
constexpr uint32_t kCfg = 0x00, kCtl = 0x04, kStat = 0x08, kIntEnSet = 0x0C, kIntEnClr = 0x10,
                   kRxData = 0x14, kRxDatStat = 0x18, kTxData = 0x1C, kBrg = 0x20, kIntStat = 0x24;
constexpr Register kRegisters[] = {
    {kCfg, "CFG"},
    {kCtl, "CTL"},
    {kStat, "STAT", 0, 0x0000000E},
    {kIntEnSet, "INTENSET"},
    {kIntEnClr, "INTENCLR"},
    {kRxData, "RXDATA", kUnstable},
    {kRxDatStat, "RXDATSTAT", kUnstable},
    {kTxData, "TXDATA"},
    {kBrg, "BRG"},
    {kIntStat, "INTSTAT"},
};

constexpr uint32_t kRxRdy = 1u << 0, kRxIdle = 1u << 1, kTxRdy = 1u << 2, kTxIdle = 1u << 3,
                   kTxDisStat = 1u << 6, kOverrun = 1u << 8, kRxBrk = 1u << 10,
                   kDeltaRxBrk = 1u << 11, kStart = 1u << 12, kFramErr = 1u << 13,
                   kParityErr = 1u << 14, kRxNoise = 1u << 15;
constexpr uint32_t kStatW1c = 0xF920;   // DELTACTS, OVERRUN, DELTARXBRK, START, the errors
constexpr uint32_t kIntEnMask = 0xF96D; // the STAT bits that can interrupt
// Bits 1, 2 and 3 give 2 + 4 + 8 = 0xE, the same value as in STAT's row of kRegisters, so the two
// must change together.
constexpr uint32_t kStatReset = kRxIdle | kTxRdy | kTxIdle;
// RXDATA shows the nine data bits alone; RXDATSTAT adds bits 13 and 14, which makes its mask
// 0x61FF.
constexpr uint32_t kRxDataBits = 0x1FF, kRxDatStatBits = kRxDataBits | kFramErr | kParityErr;
constexpr uint32_t kCfgEnable = 1u << 0, kCfgCtsEn = 1u << 9, kCfgSync = 1u << 11,
                   kCfgLoop = 1u << 15;
constexpr uint32_t kCtlTxBrk = 1u << 1, kCtlAddrDet = 1u << 2, kCtlTxDis = 1u << 6;
constexpr uint32_t kCfgWritable = 0xDB7D; // the implemented CFG bits
constexpr uint32_t kCtlWritable = 0x346;  // TXBRKEN, ADDRDET, TXDIS, CC, CLRCC
} // namespace

// The callbacks capture this, so the object must stay at one address for as long as the scheduler
// or the receiver may call them.
Usart::Usart(const char *name, Scheduler &scheduler, const Syscon &syscon, Notes &notes)
    : Peripheral(name, kRegisters), scheduler_(scheduler), syscon_(syscon), notes_(notes),
      edge_(scheduler, [this](uint64_t cycle) { edge(cycle); }),
      rx_(FrameReceiver::Hooks{[this](double) {
                                   setStat(kRxIdle, false);
                                   setStat(kStart, true);
                               },
                               [this](const FrameReceiver::Character &c) { received(c); },
                               [this](bool on, double) {
                                   // RXBRK follows the break, while DELTARXBRK is set at both its
                                   // start and its end and stays set until a STAT write or a reset
                                   // clears it.
                                   setStat(kRxBrk, on);
                                   setStat(kDeltaRxBrk, true);
                               }}),
      rxDeadline_(scheduler,
                  [this](uint64_t cycle) {
                      // Runs the samples due by now, which may call the hooks above, then books
                      // the next one; without the second step reception would stop here.
                      rx_.advanceTo(double(cycle));
                      scheduleReceive();
                  }),
      stat_(kStatReset) {}

// Drops a frame in flight in either direction and returns TXD to idle high. rxd is left alone
// because its level comes from outside.
void Usart::reset() {
    edge_.cancel();
    rx_.abort();
    rxDeadline_.cancel();
    cfg_ = ctl_ = inten_ = brg_ = rxData_ = 0;
    stat_ = kStatReset;
    holdingFull_ = shifting_ = false;
    txd.set(true, double(scheduler_.now()));
    irq.set(false, double(scheduler_.now()));
}

bool Usart::enabled() const {
    return (cfg_ & kCfgEnable) != 0;
}

FrameFormat Usart::format() const {
    FrameFormat f;
    // Field values 0, 1 and 2 give 7, 8 and 9 data bits; 3 would give 10 and is capped at 9.
    f.dataBits = std::min(7 + ((cfg_ >> 2) & 3), 9u);
    unsigned parity = (cfg_ >> 4) & 3;
    f.parity = parity == 2   ? FrameFormat::Parity::Even
               : parity == 3 ? FrameFormat::Parity::Odd
                             : FrameFormat::Parity::None;
    f.stopBits = (cfg_ >> 6) & 1 ? 2 : 1;
    return f;
}

// Length of one bit in cycles, fractions kept: with a generator period of 1.5 cycles and BRG 4 it
// is 16 * 5 * 1.5 = 120. Callers must test for 0 before they time anything with it.
double Usart::bitCycles() {
    double frg = syscon_.frgPeriodCycles();
    if (frg == 0)
        notes_.once(std::string(name()) +
                    " has no clock (UARTCLKDIV is 0): nothing is sent or received");
    return 16.0 * double(brg_ + 1) * frg;
}

bool Usart::interruptsOnRxd() const {
    return inten_ & (kRxRdy | kOverrun | kDeltaRxBrk | kStart | kFramErr | kParityErr | kRxNoise);
}

void Usart::setRxd(bool level) {
    if (level == rxd.level())
        return;
    rxd.set(level, double(scheduler_.now()));
    // The shape and the rate are taken at the start bit; a disabled or unclocked receiver only
    // follows the line.
    double bit = 0;
    // While a character is coming in, the short circuit leaves bitCycles uncalled and bit at 0, so
    // a new rate or shape waits for the next character.
    bool on = enabled() && (rx_.receiving() || (bit = bitCycles()) > 0);
    if (on && !rx_.receiving())
        rx_.configure(format(), bit);
    rx_.edge(double(scheduler_.now()), level);
    if (!on)
        rx_.abort();
    scheduleReceive();
}

// The receiver's next sample of its own is taken in the first cycle after it, so that an edge in
// that cycle, whichever of the two comes first, is seen after the sample.
void Usart::scheduleReceive() {
    // Floor plus one turns 100.0 and 100.5 alike into cycle 101. Infinity means that no sample is
    // due; it has no integer value, so it is handled first.
    double at = rx_.nextDeadline();
    if (std::isinf(at))
        rxDeadline_.cancel();
    else
        rxDeadline_.schedule(uint64_t(std::floor(at)) + 1);
}

void Usart::received(const FrameReceiver::Character &c) {
    // The error flags sit at the same bits in STAT and in the received word, so one mask serves
    // both.
    uint32_t errors = (c.framingError ? kFramErr : 0) | (c.parityError ? kParityErr : 0);
    setStat(kRxIdle, true);
    // The unread character wins: rxData_ keeps it, and of the new one only the error flags reach
    // STAT, together with OVERRUN.
    if (stat_ & kRxRdy) {
        setStat(kOverrun | errors, true);
        notes_.once(std::string(name()) +
                    " receiver overrun: a character came in before RXDATA was read and was lost");
        return;
    }
    rxData_ = c.data | errors;
    setStat(kRxRdy | errors, true);
}

// A debugger's read of the received data leaves RXRDY as it is.
bool Usart::peek(uint32_t offset, unsigned size, uint32_t &value) {
    if (offset == kRxData || offset == kRxDatStat) {
        value = rxData(offset);
        return true;
    }
    // The remaining registers read without side effects, so the normal read serves.
    return read(offset, size, value);
}

uint32_t Usart::rxData(uint32_t offset) const {
    return rxData_ & (offset == kRxData ? kRxDataBits : kRxDatStatBits);
}

bool Usart::read(uint32_t offset, unsigned, uint32_t &value) {
    switch (offset) {
    case kCfg:
        value = cfg_;
        return true;
    case kCtl:
        value = ctl_;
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
    case kBrg:
        value = brg_;
        return true;
    case kRxData:
    case kRxDatStat:
        value = rxData(offset);
        // Reading either register makes room for the next character and drops the interrupt if
        // RXRDY was its only cause.
        setStat(kRxRdy, false);
        return true;
    case kIntEnClr:
    case kTxData:
        value = 0;
        return true;
    default:
        return false;
    }
}

bool Usart::write(uint32_t offset, unsigned, uint32_t value) {
    switch (offset) {
    case kCfg: {
        bool wasEnabled = enabled();
        cfg_ = value & kCfgWritable;
        if (cfg_ & (kCfgSync | kCfgLoop))
            notes_.once(std::string(name()) + " synchronous and loopback modes are not modelled");
        if (cfg_ & kCfgCtsEn)
            notes_.once(std::string(name()) +
                        " CTS flow control is not modelled: CTSEN is ignored");
        if (((cfg_ >> 4) & 3) == 1)
            notes_.once(std::string(name()) + " CFG PARITYSEL 1 is reserved: no parity");
        // Disabling drops a half-received character; rxDeadline_ is then brought in line with the
        // emptied receiver.
        if (wasEnabled && !enabled()) {
            rx_.abort();
            scheduleReceive();
        }
        break;
    }
    case kCtl:
        ctl_ = value & kCtlWritable;
        if (ctl_ & kCtlTxBrk)
            notes_.once(std::string(name()) + " break transmission is not modelled");
        if (ctl_ & kCtlAddrDet)
            notes_.once(std::string(name()) +
                        " address detection is not modelled: every character is received");
        // TXDISSTAT has to wait for the frame in the shift register; if one is running, edge sets
        // the flag at its end.
        setStat(kTxDisStat, (ctl_ & kCtlTxDis) && !shifting_);
        // A byte written while TXDIS was set has waited in the holding register and goes out now.
        if (!(ctl_ & kCtlTxDis) && holdingFull_ && !shifting_)
            startFrame(double(scheduler_.now()));
        break;
    case kStat:
        setStat(value & kStatW1c, false);
        break;
    case kIntEnSet:
        inten_ |= value & kIntEnMask;
        if (value & kRxNoise)
            notes_.once(std::string(name()) +
                        " noise detection is not modelled: RXNOISEINT stays 0");
        // Changes no flag but recomputes the interrupt line, since a flag that is already set may
        // just have been enabled.
        setStat(0, false);
        break;
    case kIntEnClr:
        inten_ &= ~value;
        setStat(0, false);
        break;
    case kBrg:
        brg_ = value & 0xFFFF;
        break;
    case kTxData:
        if (!enabled()) {
            notes_.once(std::string(name()) +
                        " TXDATA written while the USART is disabled: byte dropped");
            break;
        }
        // Of three quick writes to an idle transmitter, the first moves straight on to the shift
        // register, the second waits in the holding register and the third ends here.
        if (holdingFull_) {
            notes_.once(std::string(name()) + " TXDATA written while TXRDY is 0: byte lost");
            break;
        }
        holding_ = value & 0x1FF;
        holdingFull_ = true;
        setStat(kTxRdy, false);
        if (!shifting_ && !(ctl_ & kCtlTxDis))
            startFrame(double(scheduler_.now()));
        break;
    case kIntStat:
    case kRxData:
    case kRxDatStat:
        break;
    default:
        return false;
    }
    return true;
}

// The interrupt line is worked out from all enabled flags on each call, so clearing one flag
// leaves it high while another is pending.
void Usart::setStat(uint32_t bits, bool on) {
    stat_ = on ? stat_ | bits : stat_ & ~bits;
    irq.set((stat_ & inten_) != 0, double(scheduler_.now()));
}

// The shift register takes the holding register's byte and the start bit begins at
// `startCycle`.
void Usart::startFrame(double startCycle) {
    double bit = bitCycles();
    // Without a clock the byte stays in the holding register and TXRDY stays 0.
    if (bit == 0)
        return;
    FrameFormat f = format();
    holdingFull_ = false;
    shifting_ = true;
    // Levels and bit length are fixed here, so later writes to CFG or BRG leave the running frame
    // as it is.
    frame_ = f.levels(holding_);
    frameBits_ = f.bits();
    frameStart_ = startCycle;
    bitCycles_ = bit;
    setStat(kTxIdle, false);
    setStat(kTxRdy, true);
    txd.set(false, startCycle);
    scheduleFrom(1);
}

// Schedules the next boundary at or after `bit` where the line changes, or the frame's end.
void Usart::scheduleFrom(unsigned bit) {
    // Equal neighbours need no event. A zero byte with 8 data bits, no parity and one stop bit is
    // low from bit 0 to bit 8, so a search from 1 goes on to the stop bit at 9, and one from 10
    // stands at the frame's end. `bit` must be at least 1, as the loop looks at the bit before it.
    while (bit < frameBits_ && ((frame_ >> bit) & 1) == ((frame_ >> (bit - 1)) & 1))
        ++bit;
    nextBit_ = bit;
    double at = frameStart_ + double(bit) * bitCycles_;
    // Events fall on whole cycles: a boundary at 100.25 is served in cycle 101.
    edge_.schedule(uint64_t(std::ceil(at)));
}

void Usart::edge(uint64_t) {
    // The exact boundary is used, not the rounded event cycle, so rounding does not build up: at
    // 69.45 cycles a bit, a ten-bit frame begun at 0 is served in cycle 695, yet the next one
    // starts at 694.5.
    double at = frameStart_ + double(nextBit_) * bitCycles_;
    if (nextBit_ < frameBits_) {
        txd.set((frame_ >> nextBit_) & 1, at);
        scheduleFrom(nextBit_ + 1);
        return;
    }
    shifting_ = false;
    if (holdingFull_ && !(ctl_ & kCtlTxDis)) {
        startFrame(at);
        return;
    }
    setStat(kTxIdle, true);
    setStat(kTxDisStat, ctl_ & kCtlTxDis);
}

} // namespace lpc810sim
