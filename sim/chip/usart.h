#pragma once

#include "peripheral.h"
#include "scheduler.h"
#include "syscon.h"
#include "timebase.h"

namespace lpc810sim {

// USART0, asynchronous transmit: CFG, CTL, STAT, the interrupt enables, TXDATA with its holding
// register in front of the shift register, BRG. The TXD line changes bit by bit at the rate the
// UART clock divider, the fractional rate generator and BRG give (16 clocks per bit). A frame
// starts as soon as the shift register takes a byte; back-to-back bytes follow without a gap.
// The receiver is not modelled.
class Usart : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40064000;
    static constexpr unsigned kIrq = 3;

    struct Hooks {
        std::function<void(double seconds)> txdChanged;
        std::function<void(bool asserted)> irq;
    };

    Usart(Scheduler &scheduler, const Syscon &syscon, const Timebase &timebase, Notes &notes,
          Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    std::string registerName(uint32_t offset) const override;
    bool readIsStable(uint32_t offset) const override;
    void reset() override;

    bool txd() const { return txd_; }

  private:
    void startFrame(double startCycle);
    void edge(uint64_t cycle);
    void scheduleFrom(unsigned bit);
    void setStat(uint32_t bits, bool on);

    Scheduler &scheduler_;
    const Syscon &syscon_;
    const Timebase &timebase_;
    Notes &notes_;
    Hooks hooks_;
    Event edge_;

    uint32_t cfg_ = 0, ctl_ = 0, stat_ = 0, inten_ = 0, brg_ = 0;
    bool holdingFull_ = false;
    uint32_t holding_ = 0;
    bool shifting_ = false;
    bool txd_ = true;
    bool irqLevel_ = false;
    // The frame being shifted out: its line levels, bit 0 the start bit.
    uint32_t frame_ = 0;
    unsigned frameBits_ = 0;
    unsigned nextBit_ = 0; // the boundary the pending edge event stands for
    double frameStart_ = 0, bitCycles_ = 0;
};

} // namespace lpc810sim
