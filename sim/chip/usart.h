#pragma once

#include "frame.h"
#include "line.h"
#include "peripheral.h"
#include "scheduler.h"
#include "syscon.h"

namespace lpc810sim {

// USART0 and USART1 (the same block twice), asynchronous: CFG, CTL, STAT, the interrupt enables and
// INTSTAT, RXDAT and RXDATSTAT, TXDATA with its holding register in front of the shift register,
// BRG. Both directions run at the rate the UART clock divider, the fractional rate generator and
// BRG give (16 clocks per bit), with the character shape CFG sets. The TXD line changes bit by bit;
// a frame starts as soon as the shift register takes a byte and back-to-back bytes follow without a
// gap. The receiver samples the level of RXD in the middle of each bit, once (no noise voting), and
// holds one character: the next one that completes while RXRDY is set is lost (overrun).
class Usart : public Peripheral {
  public:
    static constexpr uint32_t kBase0 = 0x40064000, kBase1 = 0x40068000;
    static constexpr unsigned kIrq0 = 3, kIrq1 = 4;

    Usart(const char *name, Scheduler &scheduler, const Syscon &syscon, Notes &notes);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    // A byte is in the holding or the shift register.
    bool sending() const { return holdingFull_ || shifting_; }
    // An interrupt that what comes in on RXD sets off is enabled: RXRDY, OVERRUN, DELTARXBRK,
    // START, a framing or parity error, noise.
    bool interruptsOnRxd() const;

    // The level of the pin the switch matrix gives its RXD changed, now.
    void setRxd(bool level);

    Line txd{true}; // the TXD output, high while idle
    Line rxd{true}; // the RXD input: the pad the switch matrix routes to it, else high
    Line irq{false};

    void state(StateIo &io) {
        io.section(name());
        io(edge_, rx_, rxDeadline_, cfg_, ctl_, stat_, inten_, brg_, rxData_, holdingFull_);
        io(holding_, shifting_, frame_, frameBits_, nextBit_, frameStart_, bitCycles_);
        io(txd, rxd, irq);
    }

  private:
    FrameFormat format() const;
    double bitCycles(); // 0 without a UART clock, with a note
    bool enabled() const;
    void startFrame(double startCycle);
    void edge(uint64_t cycle);
    void scheduleFrom(unsigned bit);
    void scheduleReceive();
    void received(const FrameReceiver::Character &c);
    uint32_t rxData(uint32_t offset) const; // RXDATA or RXDATSTAT
    void setStat(uint32_t bits, bool on);

    Scheduler &scheduler_;
    const Syscon &syscon_;
    Notes &notes_;
    Event edge_;
    FrameReceiver rx_;
    Event rxDeadline_;

    uint32_t cfg_ = 0, ctl_ = 0, stat_ = 0, inten_ = 0, brg_ = 0;
    uint32_t rxData_ = 0; // RXDATSTAT: the character and its error bits
    bool holdingFull_ = false;
    uint32_t holding_ = 0;
    bool shifting_ = false;
    // The frame being shifted out: its line levels, bit 0 the start bit.
    uint32_t frame_ = 0;
    unsigned frameBits_ = 0;
    unsigned nextBit_ = 0; // the boundary the pending edge event stands for
    double frameStart_ = 0, bitCycles_ = 0;
};

} // namespace lpc810sim
