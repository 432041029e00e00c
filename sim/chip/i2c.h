#pragma once

#include "line.h"
#include "peripheral.h"
#include "scheduler.h"

namespace lpc810sim {

// I2C0: master, slave and monitor on one pair of lines, the time-outs and the interrupt. Time is
// counted in function clocks of DIVVAL + 1 core cycles (PCLK is the system clock). The block's
// SDA and SCL outputs are the AND of what its three functions hold low; it hears the lines as the
// pads give them back (a function without a pad reads high), so the master sees a slave's stretch
// and its own start, and the chip's slave answers the chip's master.
//
// Master: a low phase of MSTSCLLOW + 2 clocks (also the bus free time before a start and the set-up
// before a repeated start), a high phase of MSTSCLHIGH + 2 clocks (also the hold after a start and
// the set-up before a stop) counted from the moment SCL really reads high, so a slave that
// stretches delays it. The master changes SDA one function clock after it pulls SCL low (its data
// hold time) and samples SDA as SCL rises. While MSTPENDING is set it holds SCL low; a continue
// starts a fresh low phase. Slave: it changes SDA as it sees SCL fall, stretches SCL from the
// falling edge after the eighth bit of a byte it must handle (after the acknowledge for a byte it
// must send), and lets SCL go one function clock after SLVCONTINUE or SLVNACK, its data set-up
// time. The monitor with MONCLKSTR holds SCL low from the falling edge after each byte until
// MONRXDAT is read. Another master that pulls SCL low in the master's high phase ends it there
// (clock synchronisation). Not modelled: general call and 10-bit addresses, and the system
// clock's stop in deep-sleep (the block runs on).
class I2c : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40050000;
    static constexpr unsigned kIrq = 8;

    I2c(Scheduler &scheduler, Notes &notes);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    // The levels of the pads that carry SDA and SCL (high without one) as the block reads them.
    void setInputs(bool sda, bool scl);
    // The slave or the monitor is on with an interrupt enabled that the bus can set off.
    bool interruptsOnBus() const;
    // Registers, the lines as read and held, the bus, the master's and the slave's progress.
    void state(StateIo &io);

    Line sda{true}, scl{true}; // false: the block pulls the line low
    Line irq{false};

  private:
    enum class Step : uint8_t {
        kNone,     // idle, or pending with SCL held low
        kWaitBus,  // a start waits for another master's stop
        kStartSda, // SDA falls for a start
        kStartScl, // SCL falls after the start's hold time
        kBitSda,   // the bit's level goes on SDA
        kBitRise,  // SCL is let go
        kBitHigh,  // SCL let go, waiting for it to read high
        kBitFall,  // SCL pulled low: the bit is done
        kStopSda,
        kStopRise,
        kStopHigh,
        kStopEnd,
        kRestartSda,
        kRestartRise,
        kRestartHigh,
        kRestartFall,
    };
    enum class After : uint8_t { kContinue, kStop, kRestart }; // a master receiver's acknowledge
    enum class Slave : uint8_t { kIdle, kAddress, kReceive, kTransmit };

    uint64_t clock() const { return uint64_t(div_ & 0xFFFF) + 1; }
    uint64_t lowCycles() const { return ((msttime_ & 7) + 2) * clock(); }
    uint64_t highCycles() const { return (((msttime_ >> 4) & 7) + 2) * clock(); }
    bool on(uint32_t cfgBit) const { return (cfg_ & cfgBit) != 0; }

    void setStat(uint32_t bits, bool on);
    void setField(uint32_t mask, uint32_t value);
    void drive();

    void masterControl(uint32_t value);
    void masterStep(uint64_t cycle);
    void masterIdle(uint32_t flag);
    void masterPending(unsigned state);
    void beginStart();
    void bitFrom(uint64_t lowStart);
    void bitHigh();
    void bitDone();
    bool bitLevel() const;
    void acknowledge(bool ack, After after);
    void stopFrom(uint64_t lowStart);
    void restartFrom(uint64_t lowStart);
    void releaseScl(Step waiting);

    void slaveControl(uint32_t value);
    void slaveStretch();
    void slaveRelease();
    void deselect();
    int match(unsigned address) const;

    void sclChanged();
    void sdaChanged();
    void busCondition(bool start);
    void monitorByte();
    void busEvent();
    uint64_t timeoutCycles() const;

    Scheduler &scheduler_;
    Notes &notes_;
    Event master_, slaveLet_, eventTimeout_, sclTimeout_;

    uint32_t cfg_ = 0, stat_ = 0, inten_ = 0, timeout_ = 0, div_ = 0, msttime_ = 0, mstdat_ = 0,
             slvdat_ = 0, slvqual_ = 0, monrxdat_ = 0;
    uint32_t slvadr_[4] = {};

    // The lines as read, and those still to be processed (changes that arrive while one is
    // handled wait their turn).
    bool sda_ = true, scl_ = true, nextSda_ = true, nextScl_ = true, handling_ = false;
    // What each function holds: false pulls the line low.
    bool mSda_ = true, mScl_ = true, sSda_ = true, sScl_ = true, monScl_ = true;

    // The bus as every function sees it.
    bool busActive_ = false;
    unsigned bits_ = 0;     // SCL rises in this byte, the acknowledge the ninth
    unsigned byte_ = 0;     // bytes since the (repeated) start, the address 0
    uint32_t shift_ = 0;    // the byte's bits so far
    bool ack_ = false;      // the acknowledge bit's level
    uint32_t monFlags_ = 0; // MONSTART or MONRESTART for the next byte
    uint64_t busFreeAt_ = 0;

    // The master.
    Step step_ = Step::kNone;
    uint64_t lowStart_ = 0;
    unsigned bit_ = 0; // 0-7 the byte's bits, 8 the acknowledge
    bool receiving_ = false, address_ = false, level_ = true, sampled_ = true;
    bool ackLevel_ = false, stopThenStart_ = false;
    After after_ = After::kContinue;
    uint32_t rxByte_ = 0;

    // The slave.
    Slave slave_ = Slave::kIdle;
    bool selected_ = false;
    uint32_t txByte_ = 0;
};

} // namespace lpc810sim
