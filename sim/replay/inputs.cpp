/*
 * Applies input from outside to the simulated board, live or from the journal, with the index
 * next_ telling which. With nothing left to give, take() applies a live input and appends it.
 * Otherwise due() tells the simulator when the next recorded one comes and apply() gives it; both
 * ways end in give(). A replay that drifts from its recorded cycles is noted once and carries on.
 */
#include "inputs.h"

namespace lpc810replay {

using lpc810sim::Simulator;

// Starting at the journal's end means that inputs already in it stay ungiven until replayFrom(),
// and live ones are taken at once.
Inputs::Inputs(Simulator &sim, Journal &journal)
    : sim_(sim), journal_(journal), next_(journal.inputs.size()) {
    sim_.setFeed(this);
}

Inputs::~Inputs() {
    sim_.setFeed(nullptr);
}

void Inputs::connect(unsigned line, lpc810sim::Lpc810::TerminalPort &terminal) {
    lines_[line] = &terminal;
}

std::string Inputs::take(Input input) {
    if (!accepting())
        return "a recorded run is being replayed: input from outside waits until it has been";
    input.cycle = sim_.cycles();
    input.seconds = sim_.seconds();
    input.afterStop = sim_.exitReason().has_value();
    // Applied before it is recorded, so that a refused input never enters the journal.
    if (std::string refused = give(input); !refused.empty())
        return refused;
    if (!keep_)
        return "";
    journal_.inputs.push_back(std::move(input));
    // Moves past the input just added; otherwise apply() would give it a second time.
    next_ = journal_.inputs.size();
    return "";
}

void Inputs::replayFrom(size_t mark) {
    // All are checked before next_ moves, so a throw leaves the place in the journal as it was.
    for (size_t i = mark; i < journal_.inputs.size(); ++i) {
        const Input &in = journal_.inputs[i];
        if (in.kind == Input::Kind::Serial && lines_[in.n] == nullptr)
            throw JournalError(in.n == 0 ? "the journal has input for the serial terminal, which "
                                           "this board has none of"
                                         : "the journal has input for USART1's terminal: give "
                                           "--serial1");
        bool forPart = in.kind == Input::Kind::PartPress || in.kind == Input::Kind::PartRelease ||
                       in.kind == Input::Kind::Temperature;
        if (forPart && !part_)
            throw JournalError("the journal has input for the board file's part '" + in.text +
                               "', and this board has no parts");
    }
    next_ = std::min(mark, journal_.inputs.size());
    // A journal without an end has nothing to wait for after its last input.
    endGiven_ = !journal_.end;
}

RunEnd Inputs::end() const {
    bool stopped = sim_.exitReason().has_value();
    return RunEnd{sim_.cycles(), sim_.core().instructions(),
                  stopped ? sim_.seconds() : sim_.chip().timebase().seconds(double(sim_.cycles())),
                  stopped};
}

// What came after a stop is not due before the firmware stops: it stops by itself first.
double Inputs::due() const {
    if (next_ < journal_.inputs.size())
        return journal_.inputs[next_].afterStop && !sim_.exitReason()
                   ? Simulator::kForever
                   : journal_.inputs[next_].seconds;
    return endDue() ? journal_.end->seconds : Simulator::kForever;
}

void Inputs::apply() {
    // With inputs at 1.0, 1.0 and 2.0 seconds and the board at 1.0, two are given and the third
    // waits. One marked afterStop also holds back those behind it until the firmware has stopped.
    while (next_ < journal_.inputs.size() && due() <= sim_.seconds()) {
        const Input &in = journal_.inputs[next_++];
        check(in.cycle, "an input");
        if (std::string refused = give(in); !refused.empty() && !left_) {
            left_ = true;
            sim_.chip().notes().once("the replay has left the recorded run: " + refused);
        }
    }
    // Only after the last input can the end be passed; from here on accepting() is true.
    if (next_ == journal_.inputs.size() && endDue() && journal_.end->seconds <= sim_.seconds())
        endGiven_ = true;
}

void Inputs::check(uint64_t recorded, const char *what) {
    if (left_ || sim_.cycles() == recorded)
        return;
    left_ = true;
    sim_.chip().notes().once("the replay has left the recorded run: " + std::string(what) +
                             " recorded at cycle " + std::to_string(recorded) + " comes at cycle " +
                             std::to_string(sim_.cycles()));
}

// Needs the serial line connected and the part hook set; replayFrom() checks both up front for the
// journal's inputs.
std::string Inputs::give(const Input &in) {
    switch (in.kind) {
    case Input::Kind::Serial:
        for (char c : in.text)
            lines_[in.n]->send(uint8_t(c), sim_.seconds());
        break;
    case Input::Kind::Drive:
        sim_.drivePin(in.at, in.n, in.level);
        break;
    case Input::Kind::Volts:
        sim_.driveVolts(in.at, in.n, in.value);
        break;
    case Input::Kind::Reset:
        sim_.reset(in.n);
        break;
    case Input::Kind::PartPress:
    case Input::Kind::PartRelease:
    case Input::Kind::Temperature:
        return part_(in);
    }
    return "";
}

} // namespace lpc810replay
