#pragma once

#include "line.h"
#include "net.h"
#include "peripheral.h"
#include "scheduler.h"
#include "swm.h"

#include <functional>

namespace lpc810sim {

using lpc810board::Net;

// SPI0: CFG, DLY, STAT, the interrupt enables and INTSTAT, RXDAT, TXDATCTL / TXDAT / TXCTL with
// the holding register in front of the shift register, DIV. Frames of 1 to 16 bits, MSB or LSB
// first, in the four clock modes, with SSEL's polarity.
//
// Master: SCK is the system clock / (DIVVAL + 1); a period of T = DIVVAL + 1 cycles, its halves
// T / 2 (mid-cycle for an odd T, as SCK = PCLK needs). A frame is one period per bit; the data
// moves from the holding register into the shifter as its first period begins. CPHA 0 puts each
// bit on MOSI at the start of its period, captures it half a period later (the leading edge) and
// returns SCK to CPOL at the period's end; CPHA 1 changes MOSI on the leading edge at the
// period's start and captures on the trailing edge half a period later. MISO is sampled as it
// stands at the capture edge, before anything answers the edge. The first SCK edge comes
// (1 + PRE_DELAY) periods after SSEL asserts, SSEL deasserts (1 + POST_DELAY) periods after the
// last edge of a transfer's last frame, stays deasserted at least (1 + TRANSFER_DELAY) periods,
// and after a frame with EOF what follows (the next frame, or SSEL's deassertion) waits
// FRAME_DELAY periods more; a 1-bit frame is followed by one period. Within a transfer the master
// stalls (SCK at rest, SSEL held, STALLED) when there is nothing to send or when a received frame
// waits behind a full RXDAT; it goes on as soon as the firmware writes or reads. MOSI is low until
// the first frame and then keeps the last bit sent.
//
// Slave: shifts on the SCK edges of the pad, while its SSEL input is asserted; MISO is driven
// only then. The next data is taken from the holding register at a frame's first edge (TXUR
// and zeros without), its first bit shown on MISO from the moment the frame may start for
// CPHA 0. MISO changes at the SCK edge that asks for the next bit, without a synchroniser's
// delay. The slave runs on the bus's clock, so it works while the system clock stands (SSA
// wakes the chip from deep-sleep).
//
// TXDAT takes its control bits from TXCTL; a TXDATCTL write leaves TXCTL as it is. Data written
// while TXRDY is 0 is lost, with a note.
class Spi : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40058000;
    static constexpr unsigned kIrq = 0;
    // The block's drive of one of its four functions changed, at `cycle`.
    using Output = std::function<void(PinFunction, Net::Drive, double cycle)>;

    Spi(Scheduler &scheduler, Notes &notes, Output output);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool peek(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    void setClocked(bool on) override;

    // The input level of `f` (SCK, MOSI, MISO or SSEL) changed, now.
    void setInput(PinFunction f, bool level);
    // An enabled slave with an interrupt enabled that the bus can set off (RXRDY, RXOV, TXUR,
    // SSA, SSD).
    bool interruptsOnBus() const;
    // Registers, the shifter and holding register, the master's steps and the slave's frame.
    void state(StateIo &io);

    Line irq{false};

  private:
    enum class Phase : uint8_t {
        kIdle,    // no transfer: SSEL deasserted
        kStart,   // a transfer begins at `at_`
        kFrame,   // a frame's points run, the first at `frameStart_`
        kStalled, // in a transfer, waiting for the firmware
        kEnd,     // SSEL deasserts at `at_`
    };

    bool enabled() const;
    bool master() const;
    double period() const { return double(div_ + 1); }
    unsigned delay(unsigned field) const; // a DLY field
    double deassertAt() const;            // SSEL's end after the frame that ended
    uint32_t status() const;
    void update(); // the interrupt line after a change of the flags
    void drive(double cycle);
    void schedule(Phase phase, double at);
    double time() const; // now, in cycles
    void step(uint64_t cycle);
    void point(double at);
    void frameEnd(double at);
    void next();
    void endTransfer();
    void startIfIdle();
    void stop(); // the master back to idle, SSEL deasserted
    void push(uint32_t word);
    void load(bool slave); // the holding register into the shifter
    unsigned position(uint32_t word, unsigned i) const;
    bool bitOf(uint32_t word, unsigned i) const;
    void capture(unsigned i, bool level);
    void receive(uint32_t value, bool master);
    void slaveEdge(bool level);
    void slaveSelect(bool asserted);
    void present(); // the slave's MISO between frames

    Scheduler &scheduler_;
    Notes &notes_;
    Output output_;
    Event step_;

    uint32_t cfg_ = 0, dly_ = 0, div_ = 0, inten_ = 0, flags_ = 0; // flags_: the W1C bits, END
    uint32_t txdat_ = 0, txctl_ = 0, txdatctl_ = 0;
    uint32_t holding_ = 0, shift_ = 0, rx_ = 0, rxdat_ = 0, waiting_ = 0;
    bool holdingFull_ = false, rxReady_ = false, rxWaiting_ = false, sot_ = false;
    bool clocked_ = false;

    Phase phase_ = Phase::kIdle;
    double at_ = 0;         // the time of the master's next step, in cycles
    double frameStart_ = 0; // the start of the frame's first period
    double nextFrame_ = 0;  // the earliest start of the next frame in this transfer
    double nextAssert_ = 0; // the earliest SSEL assertion of the next transfer
    double lastEdge_ = 0;   // the last SCK edge of the frame that ended
    double frameGap_ = 0;   // FRAME_DELAY after it, when it had EOF
    double pausedAt_ = 0;   // the cycle the block's clock stopped
    double stepAt_ = -1;    // the time of the step under way, -1 outside one
    unsigned point_ = 0;    // the frame's next point, 2 per bit and its end
    bool asserted_ = false; // the master's SSEL output
    bool paused_ = false;

    bool sck_ = true, mosi_ = true, miso_ = true, ssel_ = true; // the inputs
    bool sckOut_ = false, mosiOut_ = false;
    bool selected_ = false; // the slave's SSEL is asserted
    unsigned slaveBit_ = 0;
    bool slaveLoaded_ = false, misoOut_ = false;
    Net::Drive driven_[4] = {}; // SCK, MOSI, MISO, SSEL as last output
};

} // namespace lpc810sim
