#pragma once

// The run's serial terminals with their host ends (stdio, a pseudo-terminal, a TCP socket):
// USART0's on PIO0_4 and PIO0_0, and with --serial1 USART1's on the pads the switch matrix gives
// U1_TXD and U1_RXD.
#include "channel.h"
#include "inputs.h"
#include "plan.h"
#include "progress.h"

#include <functional>
#include <memory>

namespace lpc810cli {

class SerialLines {
  public:
    // Opens the host ends, each named on stderr, waiting for a client where the plan asks; false
    // after one line on stderr.
    bool open(const RunPlan &plan, const Options &o);
    // The terminals on the board, at the plan's baud and frame; `received`
    // sees each byte USART0's terminal receives.
    void attach(lpc810sim::Simulator &sim, const BoardPlan &plan, Progress &progress,
                std::function<void(uint8_t, double)> received);
    // What comes in goes through `door` (which outlives the lines), and only while it takes live
    // input; before the run, after attach().
    void connect(lpc810sim::Simulator &sim, lpc810replay::Inputs &door);
    // What came in goes out to the chip, what the chip sent is shown, and the simulator learns
    // which terminals the outside may still move.
    void exchange(lpc810sim::Simulator &sim);
    // While someone may still send, simulated time keeps to wall-clock time: waits until `wall`
    // catches up, `slice` taking in whatever comes meanwhile at the present simulated time.
    void keepPace(lpc810sim::Simulator &sim, const std::function<double()> &wall,
                  const std::function<void()> &slice);
    bool live() const { return liveOne() != nullptr; }
    lpc810sim::Lpc810::TerminalPort &terminal() { return *terminal_; }
    void flush() { channel_->flush(); }
    // The last byte out on USART0's line did not end a line.
    bool midLine() const { return midLine_; }

  private:
    lpc810sim::Simulator::Outside outside() const;
    // The first line someone may still send on: the wait is on it, the other is read at least
    // every 10 ms.
    lpc810serial::Channel *liveOne() const;

    std::unique_ptr<lpc810serial::Channel> channel_, channel1_;
    lpc810sim::Lpc810::TerminalPort *terminal_ = nullptr, *terminal1_ = nullptr;
    lpc810replay::Inputs *door_ = nullptr;
    bool midLine_ = false;
};

} // namespace lpc810cli
