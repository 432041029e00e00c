#pragma once

#include "chip.h"
#include "isp.h"

#include <memory>
#include <optional>

namespace lpc810sim {

// USART0 as the ISP loader runs it: it receives on PIO0_0 and sends on PIO0_4, 8N1, at the rate
// it measures from the start bit of the first "?" (the nearest standard rate within 5 %, else
// the rate measured). The pads are the loader's only while it runs.
class IspLine {
  public:
    static constexpr unsigned kRxdPin = 0, kTxdPin = 4;

    // `go(address)`: the ISP's G, once its reply is out.
    IspLine(Lpc810 &chip, std::function<void(uint32_t address)> go);
    IspLine(const IspLine &) = delete;
    IspLine &operator=(const IspLine &) = delete;

    // A fresh loader waits for "?": echo on, flash locked, with what `crp` forbids.
    void start(Crp crp);
    // The loader lets go of its pad.
    void stop();
    bool running() const { return isp_ != nullptr; }
    double baud() const { return baud_; }
    // The loader and its serial line, with what waits for the reply to be sent.
    void state(StateIo &io);

  private:
    void edge(const PinChange &c);
    void open(double baud, unsigned stopBits);
    void makeUart(double baud, unsigned stopBits);
    void makeIsp(Crp crp);
    void send(const std::string &bytes, double delay);
    void schedule();
    void sample(uint64_t cycle);
    void transmit();
    void sent();

    Lpc810 &chip_;
    std::function<void(uint32_t)> go_;
    std::unique_ptr<Isp> isp_;
    std::optional<Terminal> uart_;
    double baud_ = 0;
    std::optional<double> startBit_; // the falling edge of the first "?"
    Net::Driver *driver_;
    unsigned stopBits_ = 1;
    Event sample_, transmit_, sent_;
    // Once the reply is out: a change of rate to afterValue_ with afterStopBits_, or a go to
    // afterValue_.
    enum class After : uint8_t { kNothing, kBaud, kGo };
    After after_ = After::kNothing;
    uint32_t afterValue_ = 0;
    unsigned afterStopBits_ = 1;
    Crp crp_ = Crp::kNone;
};

} // namespace lpc810sim
