/*
 * Runs the simulated chip against the wall clock and turns its state into JSON for the pages.
 * advance moves time on in step with that clock; apply changes the run state, the speed or the
 * board's inputs, and snapshot and update report what the chip's hooks have gathered in between.
 * anchorWall_ and anchorSim_ tie the two clocks together and are set anew when the pace is broken.
 * A debugger's calls share the same mutex and learn of a run's end through debugStop_ and
 * debugStopped_. The private helpers take no lock themselves.
 */
#include "board.h"

#include <chrono>
#include <cstdio>

namespace lpc810web {

using lpc810sim::Simulator;

namespace {

// Host time one advance may take before the board gives up catching up.
constexpr double kBudget = 0.03;
// Notes kept for pages that connect later.
constexpr size_t kNotesKept = 100;

double hostSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

Board::Board(Simulator &sim, std::string name, double baud, const lpc810sim::FrameFormat &format,
             std::function<void(const std::string &)> log, PartsView *parts)
    : sim_(sim), name_(std::move(name)), log_(std::move(log)), parts_(parts),
      terminal_(sim.attachTerminal(
          baud, format,
          lpc810sim::Terminal::Hooks{[this](uint8_t b, double) { received(b); },
                                     [this](lpc810sim::Terminal::Error error, double seconds) {
                                         char text[64];
                                         std::snprintf(text, sizeof text, "%s at %.9f s",
                                                       lpc810sim::Terminal::name(error), seconds);
                                         note(text);
                                     }})),
      symbols_(sim.image()), waveform_(kWindow, kQuantum), inputs_(sim, journal_) {
    inputs_.connect(0, terminal_);
    if (parts_ != nullptr)
        inputs_.onPart([this](const lpc810replay::Input &in) { return parts_->apply(in); });
    lpc810sim::Pins &pins = sim.chip().pins();
    restartViews();
    pins.onChange([this](const lpc810sim::PinChange &c) {
        waveform_.change(c.pin, c.level, c.seconds);
        duty_.change(c.pin, c.level, c.seconds);
    });
    sim.chip().notes().setSink([this](const std::string &text) { note(text); });
    sim.onReset([this] { resetAt_ = sim_.seconds(); });
    // The page may always type, press any button or reset: a firmware asleep is waiting for it.
    sim.expectInput({(1u << lpc810sim::Swm::kPins) - 1, {}, true});
}

// take right after start sees an interval of no length, so duties_ becomes the plain levels, 0 or
// 1, until the first update.
void Board::restartViews() {
    std::lock_guard lock(mutex_);
    uint32_t levels = sim_.chip().pins().levels();
    waveform_.start(levels, sim_.seconds());
    duty_.start(levels, sim_.seconds());
    duties_ = duty_.take(sim_.seconds());
    resetAt_ = sim_.seconds();
}

void Board::received(uint8_t byte) {
    output_ += char(byte);
    freshOutput_ += char(byte);
    // Trims only at twice the kept size, so the erase moves 64 KiB once per 64 KiB received and
    // not on each byte: at 131073 bytes the oldest 65537 go.
    if (output_.size() > 2 * kTerminalKept)
        output_.erase(0, output_.size() - kTerminalKept);
}

void Board::note(const std::string &text) {
    log_("note: " + text);
    notes_.push_back(text);
    if (notes_.size() > kNotesKept) {
        notes_.erase(notes_.begin());
        // notesSent_ indexes notes_, so it moves down with the erased front, but not below 0. With
        // 100 notes all sent, the next one makes it 99 and update sends notes_[99] alone.
        notesSent_ -= notesSent_ > 0;
    }
}

// For use once a run or step has returned Stopped: both this and status dereference the exit
// reason, which must be set by then.
void Board::stopped() {
    state_ = State::Stopped;
    log_("firmware stopped: " + *sim_.exitReason());
}

// Text leaves input_ only once the inputs have taken it; what is refused or has no room waits, in
// order, for the next call.
void Board::feedTerminal() {
    lpc810replay::Input in;
    in.text = input_.substr(0, terminal_.room());
    if (!in.text.empty() && inputs_.take(in).empty())
        input_.erase(0, in.text.size());
}

void Board::advance(double now) {
    std::lock_guard lock(mutex_);
    feedTerminal();
    // A replay gives the stopped firmware the reset the page gave it, at the time it stopped.
    if (state_ == State::Stopped && inputs_.due() <= sim_.seconds()) {
        inputs_.apply();
        if (!sim_.exitReason())
            state_ = State::Running;
    }
    // While the chip is not running the anchor follows the clock, so that a pause leaves no lost
    // time to catch up; the first call, with anchorWall_ at -1, also only sets the anchor.
    if (state_ != State::Running || anchorWall_ < 0) {
        anchorWall_ = now;
        anchorSim_ = sim_.seconds();
        return;
    }
    // At half speed, anchored at 10 s of wall time and 2 s of simulated time, a `now` of 10.02
    // gives a target of 2.01 s.
    double target = anchorSim_ + speed_ * (now - anchorWall_);
    double started = hostSeconds();
    while (sim_.seconds() < target) {
        // Slices of 5 ms at real time, so that a slow run notices it is late.
        double before = sim_.seconds();
        Simulator::Result result = sim_.run(std::min(target, before + speed_ * 5e-3));
        if (result == Simulator::Result::Stopped) {
            stopped();
            if (attached_)
                haltForDebugger(result);
            break;
        }
        if (result != Simulator::Result::Reached) { // a breakpoint, watchpoint or fault
            haltForDebugger(result);
            break;
        }
        if (sim_.seconds() <= before) // within a cycle of the target
            break;
        if (hostSeconds() - started > kBudget) { // too slow to keep up: it runs behind
            anchorWall_ = now;
            anchorSim_ = sim_.seconds();
            break;
        }
    }
    waveform_.settle(sim_.seconds());
}

std::string Board::apply(const Command &command, double now) {
    std::lock_guard lock(mutex_);
    using Kind = Command::Kind;
    bool control = command.kind == Kind::Run || command.kind == Kind::Step ||
                   command.kind == Kind::Reset || command.kind == Kind::Pause;
    // Under the debugger a chip that is not running is already held, so Pause counts as done; the
    // other three are refused.
    if (attached_ && control && state_ != State::Running) {
        if (command.kind == Kind::Pause)
            return "";
        return "the debugger holds the chip: continue, step or reset it from GDB";
    }
    // The run is the debugger's here, so Step only halts it and executes nothing; both report
    // Halted to awaitStop. No new anchor is needed, as advance sets one while the chip is not
    // Running.
    if (attached_ && (command.kind == Kind::Pause || command.kind == Kind::Step)) {
        haltForDebugger(Simulator::Result::Halted);
        return "";
    }
    bool outside = command.kind != Kind::Pause && command.kind != Kind::Run &&
                   command.kind != Kind::Step && command.kind != Kind::Speed;
    if (outside && !inputs_.accepting())
        return "a recorded run is being replayed: the page's input waits until it has been";
    double seconds = sim_.seconds();
    using Input = lpc810replay::Input;
    Input in;
    in.n = command.pin;
    switch (command.kind) {
    case Kind::Press: // apart from the press before it, as a finger would be
    case Kind::Release:
        in.kind = Input::Kind::Drive;
        in.level = command.kind == Kind::Press ? 0 : -1;
        in.at = command.kind == Kind::Press ? presses_[command.pin].press(seconds)
                                            : presses_[command.pin].release(seconds);
        inputs_.take(in);
        break;
    case Kind::PartPress:
    case Kind::PartRelease:
    case Kind::Temperature:
        if (parts_ == nullptr)
            return "no part called '" + command.part.substr(0, 80) +
                   "': the board has no parts (serve --board FILE)";
        in.kind = command.kind == Kind::PartPress     ? Input::Kind::PartPress
                  : command.kind == Kind::PartRelease ? Input::Kind::PartRelease
                                                      : Input::Kind::Temperature;
        in.text = command.part;
        in.value = command.celsius;
        return inputs_.take(in);
    case Kind::Volts:
        in.kind = Input::Kind::Volts;
        in.value = command.volts;
        in.at = seconds;
        inputs_.take(in);
        break;
    case Kind::Send:
        input_ += command.text;
        feedTerminal();
        break;
    case Kind::Reset:
        in.kind = Input::Kind::Reset;
        in.n = lpc810sim::Syscon::kRstExt;
        inputs_.take(in);
        // A reset revives stopped firmware but leaves a paused board paused.
        if (state_ == State::Stopped)
            state_ = State::Running;
        break;
    case Kind::Pause:
        if (state_ == State::Running)
            state_ = State::Paused;
        break;
    case Kind::Run:
        if (state_ == State::Paused)
            state_ = State::Running;
        break;
    case Kind::Step:
        if (state_ == State::Stopped)
            break;
        // Set before the step, so that stopped can replace it when the instruction ends the
        // firmware.
        state_ = State::Paused;
        if (sim_.step() == Simulator::Result::Stopped)
            stopped();
        waveform_.settle(sim_.seconds());
        break;
    case Kind::Speed:
        // The anchor set below matters here: 100 s after an anchor at 1x, switching to 10x without
        // a new one would put the next target at 1000 s.
        speed_ = command.speed;
        // At 0.01x this keeps 0.04 s in steps of 5 us; at 10x the window stays 4 s and the step
        // grows to 5 ms.
        waveform_.setResolution(kWindow * std::min(1.0, speed_), kQuantum * speed_);
        break;
    }
    // Running from here on at the new speed or state.
    anchorWall_ = now;
    anchorSim_ = sim_.seconds();
    return "";
}

void Board::attach() {
    if (attached_)
        return;
    attached_ = true;
    debugStop_.reset();
    if (state_ == State::Running)
        state_ = State::Paused;
    note("debugger attached: it holds the chip, and the page's Run, Step and Reset wait for it");
}

// Without a debugger a breakpoint or fault just pauses the board. With one, the result is stored
// before the notify, for awaitStop to collect.
void Board::haltForDebugger(Simulator::Result result) {
    if (state_ == State::Running)
        state_ = State::Paused;
    if (!attached_)
        return;
    debugStop_ = result;
    debugStopped_.notify_all();
}

void Board::debug(const std::function<void()> &f) {
    std::lock_guard lock(mutex_);
    attach();
    f();
}

void Board::resumeForDebugger() {
    std::lock_guard lock(mutex_);
    attach();
    // Cleared first, or awaitStop would hand back the end of the run before.
    debugStop_.reset();
    state_ = State::Running;
    // advance must be given times from this same steady clock, or the first target after a resume
    // would be off.
    anchorWall_ = hostSeconds();
    anchorSim_ = sim_.seconds();
}

std::optional<Simulator::Result> Board::awaitStop(double seconds) {
    std::unique_lock lock(mutex_);
    // The wait gives up the lock, so that advance can run the chip on its own thread meanwhile;
    // the predicate also catches a stop that came before the wait.
    debugStopped_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return debugStop_.has_value(); });
    std::optional<Simulator::Result> result = debugStop_;
    debugStop_.reset();
    return result;
}

// A stop already stored wins and is left for awaitStop. Otherwise the chip is paused here with
// debugStop_ still empty, so awaitStop has nothing to report for it.
bool Board::interruptForDebugger() {
    std::lock_guard lock(mutex_);
    if (debugStop_)
        return false;
    if (state_ == State::Running)
        state_ = State::Paused;
    return true;
}

void Board::release(const std::function<void()> &f) {
    std::lock_guard lock(mutex_);
    if (!attached_)
        return;
    f();
    attached_ = false;
    debugStop_.reset();
    if (state_ == State::Paused)
        state_ = State::Running;
    // A negative anchor makes the next advance only set its anchor, so the time the chip was held
    // is not run through.
    anchorWall_ = -1;
    note("debugger gone: the board runs on");
}

std::string Board::marksJson(const std::vector<Waveform::Mark> &marks) {
    std::string out = "[";
    char text[48];
    for (const Waveform::Mark &m : marks) {
        std::snprintf(text, sizeof text, "%s[%u,%.7f,%u]", out.size() > 1 ? "," : "",
                      unsigned(m.pin), m.seconds, unsigned(m.state));
        out += text;
    }
    return out + "]";
}

// Yields bare fields without braces, ending after the pins array, so callers add the type before
// and commas after. Needs the lock held.
std::string Board::status() {
    // Indexed by State, so the order must follow the enum.
    static const char *const kStates[] = {"running", "paused", "stopped"};
    const char *state = attached_ && state_ == State::Paused ? "halted" : kStates[int(state_)];
    lpc810sim::Lpc810 &chip = sim_.chip();
    char text[256];
    uint32_t pc = sim_.core().reg(15);
    std::snprintf(text, sizeof text,
                  "\"seconds\":%.9f,\"cycles\":%llu,\"instructions\":%llu,\"hz\":%u,"
                  "\"mode\":\"%s\",\"state\":\"%s\",\"speed\":%g,\"pc\":\"%s\","
                  "\"resetAt\":%.9f,\"window\":%g,\"vdd\":%g,",
                  sim_.seconds(), (unsigned long long)sim_.core().cycles(),
                  (unsigned long long)sim_.core().instructions(), chip.timebase().hz(),
                  lpc810sim::PowerModes::kNames[chip.power().mode()], state, speed_,
                  hex(pc).c_str(), resetAt_, waveform_.window(), chip.pins().vdd());
    std::string out = text;
    out.append("\"where\":").append(jsonString(symbols_.where(pc)));
    out.append(",\"reason\":")
        .append(jsonString(state_ == State::Stopped ? *sim_.exitReason() : ""));
    out.append(",\"pins\":[");
    lpc810sim::Pins &pins = chip.pins();
    for (unsigned pin = 0; pin < Waveform::kPins; ++pin) {
        const char *level = pins.floats(pin) ? "z" : pins.level(pin) ? "1" : "0";
        const lpc810board::Net &net = pins.net(pin);
        std::snprintf(text, sizeof text,
                      "%s{\"level\":\"%s\",\"function\":\"%s\",\"output\":%s,\"duty\":%.4f,"
                      "\"volts\":%.4f,\"analog\":%s}",
                      pin ? "," : "", level, lpc810sim::functionName(chip.swm().function(pin)),
                      pins.output(pin) ? "true" : "false", duties_[pin], net.volts(sim_.seconds()),
                      net.analogDriven() ? "true" : "false");
        out += text;
    }
    return out + "]";
}

std::string Board::notesJson(size_t from) const {
    std::string out = "[";
    for (size_t i = from; i < notes_.size(); ++i)
        out.append(i > from ? "," : "").append(jsonString(notes_[i]));
    return out + "]";
}

// Leaves freshOutput_, notesSent_ and duties_ as they are, so that the next update still carries
// to the other pages the output and notes they lack.
std::string Board::snapshot() {
    std::lock_guard lock(mutex_);
    std::string out = "{\"type\":\"board\",";
    out += status();
    out.append(",\"image\":").append(jsonString(name_));
    size_t kept = std::min(output_.size(), kTerminalKept);
    out.append(",\"terminal\":")
        .append(jsonString(std::string_view(output_).substr(output_.size() - kept)));
    out.append(",\"marks\":").append(marksJson(waveform_.marks()));
    out.append(",\"notes\":").append(notesJson(0));
    out.append(",\"parts\":").append(parts_ != nullptr ? parts_->json() : "[]");
    return out + "}";
}

// Uses up what it reports, so one result has to go to every page; a second call right after would
// find the output and notes empty.
std::string Board::update() {
    std::lock_guard lock(mutex_);
    std::string out = "{\"type\":\"update\",";
    // Taken before status, which prints duties_.
    duties_ = duty_.take(sim_.seconds());
    out += status();
    out.append(",\"terminal\":").append(jsonString(freshOutput_));
    freshOutput_.clear();
    out.append(",\"marks\":").append(marksJson(waveform_.takeFresh()));
    out.append(",\"notes\":").append(notesJson(notesSent_));
    notesSent_ = notes_.size();
    if (std::string states = parts_ != nullptr ? parts_->changedStates() : ""; !states.empty())
        out.append(",\"partStates\":").append(states);
    return out + "}";
}

} // namespace lpc810web
