/*
 * Carries bytes between the simulated chip's serial terminals and their channels on the host.
 * open() makes the channels, attach() puts the terminals on the board with hooks that send each
 * byte to its channel, and connect() ties the terminals to the input door; exchange() and
 * keepPace() use all three, so the calls come in that order. exchange() then passes host input
 * through the door and flushes output, while keepPace() holds simulated time to the wall clock as
 * long as a line is live. The first line must exist, the second is optional and its null pointers
 * mean it is not there.
 */
#include "serial_lines.h"

#include "board_setup.h"
#include "shown_once.h"
#include "signals.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace lpc810cli {

using namespace lpc810sim;

namespace {

// The host's end of a serial line as `line` asks, its place named on stderr; with `wait`, once a
// client is on it. nullptr after one line on stderr.
std::unique_ptr<lpc810serial::Channel> openChannel(const SerialSpec &line, const char *option,
                                                   const std::string &text, bool events) {
    std::unique_ptr<lpc810serial::Channel> c;
    try {
        switch (line.kind) {
        case SerialSpec::Kind::Stdio:
            c = lpc810serial::openStdio(events);
            break;
        case SerialSpec::Kind::Pty:
            c = lpc810serial::openPty();
            break;
        case SerialSpec::Kind::Tcp:
            c = lpc810serial::openTcp(line.port);
            break;
        }
    } catch (const lpc810serial::ChannelError &e) {
        std::fprintf(stderr, "lpc810-sim: %s %s: %s\n", option, text.c_str(), e.what());
        return nullptr;
    }
    // Adding 2 to `option` skips its dashes, so "--serial1" is shown as "serial1". A channel with
    // an empty place gets no line.
    if (!c->where().empty())
        std::fprintf(stderr, "lpc810-sim: %s line on %s\n", option + 2, c->where().c_str());
    if (line.wait) {
        std::fprintf(stderr, "lpc810-sim: the run starts once a client is on the %s line\n",
                     option + 2);
        // Asking in short steps lets the loop look at `interrupted` in between. After a signal the
        // channel is returned even though no client came.
        while (!interrupted && !c->awaitPeer(0.1)) {
        }
    }
    return c;
}

} // namespace

bool SerialLines::open(const RunPlan &plan, const Options &o) {
    if (!(channel_ = openChannel(plan.serial, "--serial", o.serial, o.events)))
        return false;
    // Without a second line in the plan this is true and `channel1_` stays null.
    return !plan.serial1 ||
           (channel1_ = openChannel(*plan.serial1, "--serial1", o.serial1, o.events));
}

// The hooks keep `this` and a reference to `progress`, so this object must neither move nor go
// away, nor `progress` end, while the terminals can still call them.
void SerialLines::attach(Simulator &sim, const BoardPlan &plan, Progress &progress,
                         std::function<void(uint8_t, double)> received) {
    // What a line brought is shown once, however often the debugger takes the board back.
    terminal_ = &sim.attachTerminal(
        plan.baud, plan.frame,
        gdb::shownOnce(
            [this] { return terminal_->received(); },
            Terminal::Hooks{[this, received = std::move(received)](uint8_t b, double seconds) {
                                received(b, seconds);
                                channel_->send(b);
                                // After "ok" this is true, after "ok\n" false again.
                                midLine_ = b != '\n';
                            },
                            [&progress](Terminal::Error error, double s) {
                                progress.clear();
                                std::fprintf(stderr, "lpc810-sim: %s at %.9f s\n",
                                             Terminal::name(error), s);
                            }}));
    if (channel1_)
        terminal1_ = &sim.chip().attachTerminal(
            PinFunction::U1Txd, PinFunction::U1Rxd, plan.baud, plan.frame,
            gdb::shownOnce([this] { return terminal1_->received(); },
                           Terminal::Hooks{[this](uint8_t b, double) { channel1_->send(b); },
                                           [&progress](Terminal::Error, double s) {
                                               progress.clear();
                                               std::fprintf(
                                                   stderr,
                                                   "lpc810-sim: USART1 line error at %.9f s\n", s);
                                           }}));
}

void SerialLines::connect(Simulator &sim, lpc810replay::Inputs &door) {
    door_ = &door;
    door.connect(0, *terminal_);
    if (terminal1_)
        door.connect(1, *terminal1_);
    // Told here as well as in exchange(), so the simulator knows what to expect before the first
    // exchange.
    sim.expectInput(outside());
}

// During a replay the journal is all that comes.
Simulator::Outside SerialLines::outside() const {
    Simulator::Outside o;
    if (!door_->accepting())
        return o;
    if (channel_->mayReceive())
        o.terminals.push_back(terminal_);
    if (channel1_ && channel1_->mayReceive())
        o.terminals.push_back(terminal1_);
    return o;
}

// nullptr while the door takes no live input, so keepPace() returns at once during a replay.
lpc810serial::Channel *SerialLines::liveOne() const {
    if (!door_->accepting())
        return nullptr;
    if (channel_->live())
        return channel_.get();
    return channel1_ && channel1_->live() ? channel1_.get() : nullptr;
}

void SerialLines::exchange(Simulator &sim) {
    for (unsigned line : {0u, 1u}) {
        lpc810serial::Channel *c = line == 0 ? channel_.get() : channel1_.get();
        if (c == nullptr || !door_->accepting())
            continue;
        lpc810replay::Input in;
        in.n = line;
        // The terminal's room goes along with the request. An empty answer makes no Input, so the
        // door sees only lines that brought something.
        in.text = c->receive((line == 0 ? *terminal_ : *terminal1_).room());
        if (in.text.empty())
            continue;
        door_->take(in);
    }
    // Worked out after both lines were read, so that it reflects the state the reads and the door
    // left behind.
    sim.expectInput(outside());
    channel_->flush();
    if (channel1_)
        channel1_->flush();
}

void SerialLines::keepPace(Simulator &sim, const std::function<double()> &wall,
                           const std::function<void()> &slice) {
    // The live line is looked up afresh on each pass, since a channel may stop being live during a
    // wait or in `slice`.
    while (lpc810serial::Channel *c = liveOne()) {
        if (!(sim.seconds() > wall()) || interrupted)
            return;
        // With the board at 2.050 s and the wall clock at 2.000 s the lead of 0.050 is cut to
        // 0.01, so several passes make up the wait; a lead of 0.004 is waited out in one. The cut
        // also bounds how long a signal or the other line goes unnoticed.
        double ahead = std::min(sim.seconds() - wall(), 0.01);
        // A line whose terminal has no room takes nothing until simulated time moves on.
        if ((c == channel_.get() ? *terminal_ : *terminal1_).room() == 0)
            usleep(useconds_t(ahead * 1e6));
        else if (c->wait(ahead))
            slice();
    }
}

} // namespace lpc810cli
