/*
 * Connects an Isp to the simulated chip's serial pins. Level changes on the receive pin pass
 * through edge() to uart_, whose decoded bytes reach Isp::receive(); replies come back through
 * send() and leave as level changes on the transmit pin. uart_ exists only once a baud rate is
 * known. schedule() turns the UART's next event times into chip cycles and has to run again
 * whenever those times may have moved. A rate change or jump waits in after_ until the reply has
 * left the line.
 */
#include "isp_line.h"

#include <cmath>
#include <limits>

namespace lpc810sim {

namespace {
constexpr double kStandardBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
} // namespace

IspLine::IspLine(Lpc810 &chip, std::function<void(uint32_t)> go)
    : chip_(chip), go_(std::move(go)),
      driver_(&chip.pins().net(kTxdPin).attach("the ISP loader", Net::Kind::kPushPull)),
      sample_(chip.scheduler(), [this](uint64_t cycle) { sample(cycle); }),
      transmit_(chip.scheduler(), [this](uint64_t) { transmit(); }),
      sent_(chip.scheduler(), [this](uint64_t) { sent(); }) {
    // Both callbacks stay registered while no loader runs; isp_ is what switches them on and off.
    chip_.pins().onChange([this](const PinChange &c) {
        if (isp_ && c.pin == kRxdPin)
            edge(c);
    });
    chip_.onTimebaseChange([this] {
        // The events are held as cycle numbers, so a new timebase means working them out again
        // from the UART's times in seconds.
        if (isp_)
            schedule();
    });
}

void IspLine::start(Crp crp) {
    stop();
    makeIsp(crp);
    driver_->set(Net::Drive::kHigh, chip_.seconds());
}

void IspLine::makeIsp(Crp crp) {
    crp_ = crp;
    isp_ = std::make_unique<Isp>(
        chip_.bootRom(), chip_.flashProgrammer(), chip_.sram(), crp,
        Isp::Hooks{[this](const std::string &bytes, double delay) { send(bytes, delay); },
                   [this](uint32_t baud, unsigned stopBits) {
                       // Only noted here. This runs inside a callback of uart_, and replacing it
                       // now would destroy it in mid-call along with the reply it still has to
                       // send.
                       after_ = After::kBaud;
                       afterValue_ = baud;
                       afterStopBits_ = stopBits;
                   },
                   [this](uint32_t address) {
                       after_ = After::kGo;
                       afterValue_ = address;
                   }});
}

void IspLine::stop() {
    isp_.reset();
    uart_.reset();
    startBit_.reset();
    after_ = After::kNothing;
    // sample() and transmit() use uart_ without testing it, so their events must not outlive it.
    sample_.cancel();
    transmit_.cancel();
    sent_.cancel();
    driver_->set(Net::Drive::kReleased, chip_.seconds());
}

// The driver's level is its net's state.
void IspLine::state(StateIo &io) {
    io.section("isp line");
    bool running = isp_ != nullptr, listening = uart_.has_value();
    io(running, crp_, listening, baud_, stopBits_, startBit_, sample_, transmit_, sent_);
    io(after_, afterValue_, afterStopBits_);
    // The objects are rebuilt from the saved flags first, so that their own state has somewhere to
    // load into. makeIsp() and makeUart() are used because start() would wipe the events and
    // after_ just restored, and open() would reschedule.
    if (io.loading()) {
        isp_.reset();
        uart_.reset();
        if (running)
            makeIsp(crp_);
        if (listening)
            makeUart(baud_, stopBits_);
    }
    if (isp_)
        io(*isp_);
    if (uart_)
        io(*uart_);
}

// Until the rate is known, the first low pulse is the start bit of "?" (0x3F: one bit low,
// then six high); from then on the receiver hears every edge, that start bit included.
void IspLine::edge(const PinChange &c) {
    if (!uart_) {
        if (!c.level) {
            startBit_ = c.seconds;
            return;
        }
        // A rise with no recorded fall, as when the line was already low at the start, gives no
        // pulse to measure.
        if (!startBit_)
            return;
        // A pulse of 100 us measures as 10000 baud, within 5% (480) of 9600, and is taken as 9600.
        // A measured 14000 is near no standard rate and is used as it is.
        double measured = 1 / (c.seconds - *startBit_);
        double baud = measured;
        for (double b : kStandardBauds)
            if (std::fabs(measured - b) <= 0.05 * b)
                baud = b;
        open(baud, 1);
        uart_->edge(*startBit_, false);
    }
    uart_->edge(c.seconds, c.level);
    schedule();
}

void IspLine::open(double baud, unsigned stopBits) {
    makeUart(baud, stopBits);
    schedule();
}

void IspLine::makeUart(double baud, unsigned stopBits) {
    baud_ = baud;
    stopBits_ = stopBits;
    FrameFormat format;
    format.stopBits = stopBits;
    uart_.emplace(baud, format,
                  Terminal::Hooks{[this](uint8_t byte, double) {
                                      if (isp_)
                                          isp_->receive(byte);
                                  },
                                  nullptr});
}

void IspLine::send(const std::string &bytes, double delay) {
    double at = chip_.seconds() + delay;
    for (char c : bytes)
        uart_->send(uint8_t(c), at);
    schedule();
}

// As the board's terminal does: a sample in the first cycle after its time, a transmit edge in
// the first at or after its time.
void IspLine::schedule() {
    if (!uart_)
        return;
    const Timebase &timebase = chip_.timebase();
    double next = uart_->nextSample();
    uint64_t cycle = timebase.cycleAt(next);
    if (cycle == kNever)
        sample_.cancel();
    else
        sample_.schedule(timebase.seconds(double(cycle)) > next ? cycle : cycle + 1);
    cycle = timebase.cycleAt(uart_->nextTxChange());
    if (cycle == kNever)
        transmit_.cancel();
    else
        transmit_.schedule(cycle);
}

void IspLine::sample(uint64_t cycle) {
    // Advancing can deliver a byte to the Isp and so queue a reply; the times are therefore read
    // again afterwards.
    uart_->advanceTo(chip_.timebase().seconds(double(cycle)));
    schedule();
}

void IspLine::transmit() {
    bool level = uart_->takeTxChange();
    driver_->set(level ? Net::Drive::kHigh : Net::Drive::kLow, chip_.seconds());
    schedule();
    // The last stop bit ends a bit time after the line went high for it.
    if (after_ != After::kNothing &&
        uart_->nextTxChange() == std::numeric_limits<double>::infinity())
        sent_.schedule(chip_.timebase().cycleAt(chip_.seconds() + stopBits_ / baud_));
}

void IspLine::sent() {
    // Cleared before acting, so that a request made during the action is not wiped out afterwards.
    After then = after_;
    after_ = After::kNothing;
    if (then == After::kBaud)
        open(afterValue_, afterStopBits_);
    else if (then == After::kGo)
        go_(afterValue_);
}

} // namespace lpc810sim
