#include "usart.h"

#include <cmath>

namespace lpc810sim {

namespace {
constexpr uint32_t kCfg = 0x00, kCtl = 0x04, kStat = 0x08, kIntEnSet = 0x0C, kIntEnClr = 0x10,
                   kRxData = 0x14, kRxDatStat = 0x18, kTxData = 0x1C, kBrg = 0x20, kIntStat = 0x24;
constexpr Register kRegisters[] = {
    {kCfg, "CFG"},
    {kCtl, "CTL"},
    {kStat, "STAT"},
    {kIntEnSet, "INTENSET"},
    {kIntEnClr, "INTENCLR"},
    {kRxData, "RXDATA", kUnstable},
    {kRxDatStat, "RXDATSTAT", kUnstable},
    {kTxData, "TXDATA"},
    {kBrg, "BRG"},
    {kIntStat, "INTSTAT"},
};

constexpr uint32_t kRxIdle = 1u << 1, kTxRdy = 1u << 2, kTxIdle = 1u << 3, kTxDisStat = 1u << 6;
constexpr uint32_t kStatW1c = 0xF920;   // DELTACTS, OVERRUN, DELTARXBRK, START, the errors
constexpr uint32_t kIntEnMask = 0xF96D; // the STAT bits that can interrupt
constexpr uint32_t kStatReset = kRxIdle | kTxRdy | kTxIdle;
constexpr uint32_t kCfgEnable = 1u << 0, kCfgSync = 1u << 11, kCfgLoop = 1u << 15;
constexpr uint32_t kCtlTxBrk = 1u << 1, kCtlTxDis = 1u << 6;
constexpr uint32_t kCfgWritable = 0xDB7D; // the implemented CFG bits
constexpr uint32_t kCtlWritable = 0x346;  // TXBRKEN, ADDRDET, TXDIS, CC, CLRCC
} // namespace

Usart::Usart(Scheduler &scheduler, const Syscon &syscon, Notes &notes)
    : Peripheral("USART0", kRegisters), scheduler_(scheduler), syscon_(syscon), notes_(notes),
      edge_(scheduler, [this](uint64_t cycle) { edge(cycle); }), stat_(kStatReset) {}

void Usart::reset() {
    edge_.cancel();
    cfg_ = ctl_ = inten_ = brg_ = 0;
    stat_ = kStatReset;
    holdingFull_ = shifting_ = false;
    txd.set(true, double(scheduler_.now()));
    irq.set(false, double(scheduler_.now()));
}

bool Usart::peek(uint32_t offset, unsigned size, uint32_t &value) {
    if (offset == kRxData || offset == kRxDatStat) {
        value = 0; // the receiver is not modelled, and is left unnoted
        return true;
    }
    return read(offset, size, value);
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
        notes_.once("USART0 receive is not modelled: RXDATA reads 0");
        value = 0;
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
    case kCfg:
        cfg_ = value & kCfgWritable;
        if (cfg_ & (kCfgSync | kCfgLoop))
            notes_.once("USART0 synchronous and loopback modes are not modelled");
        break;
    case kCtl:
        ctl_ = value & kCtlWritable;
        if (ctl_ & kCtlTxBrk)
            notes_.once("USART0 break transmission is not modelled");
        setStat(kTxDisStat, (ctl_ & kCtlTxDis) && !shifting_);
        if (!(ctl_ & kCtlTxDis) && holdingFull_ && !shifting_)
            startFrame(double(scheduler_.now()));
        break;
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
    case kBrg:
        brg_ = value & 0xFFFF;
        break;
    case kTxData:
        if (!(cfg_ & kCfgEnable)) {
            notes_.once("USART0 TXDATA written while the USART is disabled: byte dropped");
            break;
        }
        if (holdingFull_) {
            notes_.once("USART0 TXDATA written while TXRDY is 0: byte lost");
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

void Usart::setStat(uint32_t bits, bool on) {
    stat_ = on ? stat_ | bits : stat_ & ~bits;
    irq.set((stat_ & inten_) != 0, double(scheduler_.now()));
}

// The shift register takes the holding register's byte and the start bit begins at
// `startCycle`.
void Usart::startFrame(double startCycle) {
    double frg = syscon_.frgPeriodCycles();
    if (frg == 0) {
        notes_.once("USART0 has no clock (UARTCLKDIV is 0): nothing is sent");
        return;
    }
    unsigned dataBits = 7 + ((cfg_ >> 2) & 3);
    if (dataBits > 9)
        dataBits = 9;
    uint32_t data = holding_ & ((1u << dataBits) - 1);
    uint32_t frame = data << 1; // start bit 0
    unsigned bits = 1 + dataBits;
    unsigned parity = (cfg_ >> 4) & 3;
    if (parity >= 2) {
        unsigned ones = unsigned(__builtin_popcount(data));
        frame |= uint32_t((ones + (parity == 3)) & 1) << bits;
        ++bits;
    }
    unsigned stops = (cfg_ >> 6) & 1 ? 2 : 1;
    frame |= ((1u << stops) - 1) << bits;
    bits += stops;

    holdingFull_ = false;
    shifting_ = true;
    frame_ = frame;
    frameBits_ = bits;
    frameStart_ = startCycle;
    bitCycles_ = 16.0 * double(brg_ + 1) * frg;
    setStat(kTxIdle, false);
    setStat(kTxRdy, true);
    txd.set(false, startCycle);
    scheduleFrom(1);
}

// Schedules the next boundary at or after `bit` where the line changes, or the frame's end.
void Usart::scheduleFrom(unsigned bit) {
    while (bit < frameBits_ && ((frame_ >> bit) & 1) == ((frame_ >> (bit - 1)) & 1))
        ++bit;
    nextBit_ = bit;
    double at = frameStart_ + double(bit) * bitCycles_;
    edge_.schedule(uint64_t(std::ceil(at)));
}

void Usart::edge(uint64_t) {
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
