#pragma once

#include "journal.h"
#include "simulator.h"

#include <functional>

namespace lpc810replay {

// The one way into the board from outside at times not known in advance: the terminals' bytes
// from the host, the page's buttons, voltages, parts and reset. A live input is applied at the
// present cycle and added to the journal with it.
//
// From a place in the journal on (replayFrom), the journal's own inputs are given instead, each
// at the time it was applied, through the simulator's feed: a run stops there and applies it, as
// the run that recorded it had stopped there. Meanwhile live inputs are refused (accepting() is
// false; a source keeps what it has) until the last has been given and, for a recorded run, the
// run has come to its recorded end. So a run replays from a file (replayFrom(0)) and a debugger
// that went back to a snapshot taken at mark() re-executes from it (replayFrom(that mark)) with
// the inputs the board had, then goes on live from the present. Inputs that came where a run
// ends are given by the next run, or by apply() between runs: a board that re-executes to the
// cycle of a snapshot taken after them calls apply() to be where that snapshot is.
class Inputs : public lpc810sim::Simulator::Feed {
  public:
    // Feeds `sim` from `journal` (both outlive this), which gets the live inputs.
    Inputs(lpc810sim::Simulator &sim, Journal &journal);
    ~Inputs() override;
    Inputs(const Inputs &) = delete;
    Inputs &operator=(const Inputs &) = delete;

    // Serial line `line`'s terminal: 0 for USART0's, 1 for USART1's.
    void connect(unsigned line, lpc810sim::Lpc810::TerminalPort &terminal);
    // Applies the inputs for the board file's parts (PartPress, PartRelease, Temperature): ""
    // when done, else why not (no such part).
    using PartHook = std::function<std::string(const Input &)>;
    void onPart(PartHook apply) { part_ = std::move(apply); }

    // Live inputs are taken now: nothing of the journal is left to give.
    bool accepting() const { return next_ == journal_.inputs.size() && !endDue(); }
    // A live input, its cycle and time filled in, applied now and added to the journal: "" when
    // done, else why not (live inputs are not taken now, or the part refused it).
    std::string take(Input input);
    // Live inputs go into the journal (the default), for a file or a debugger going back; a run
    // with neither keeps none, so that input from outside costs it no memory.
    void keep(bool on) { keep_ = on; }

    // The place in the journal the board has come to: the inputs given so far.
    size_t mark() const { return next_; }
    // Gives the journal's inputs from `mark` on at their times. Throws JournalError when one of
    // them has nowhere to go on this board (a serial line without a terminal, parts without a
    // board file).
    void replayFrom(size_t mark);

    // Where the run stands, as a journal's end: the cycle, and its time (that of the stop, once
    // the firmware has stopped).
    lpc810replay::RunEnd end() const;

    // The feed: the time of the next input, or of the recorded end.
    double due() const override;
    void apply() override;

  private:
    bool endDue() const { return journal_.end && !endGiven_; }
    std::string give(const Input &input);
    // A note that the replay has left the recorded run, what came where; the first only.
    void check(uint64_t recorded, const char *what);

    lpc810sim::Simulator &sim_;
    Journal &journal_;
    lpc810sim::Lpc810::TerminalPort *lines_[2] = {};
    PartHook part_;
    size_t next_;
    bool endGiven_ = true;
    bool left_ = false;
    bool keep_ = true;
};

} // namespace lpc810replay
