#pragma once

#include "duty.h"
#include "inputs.h"
#include "page_protocol.h"
#include "parts_view.h"
#include "press_timing.h"
#include "simulator.h"
#include "symbols.h"
#include "waveform.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lpc810web {

// The live board behind the page: the simulated chip run at a speed against the wall clock,
// paused, stepped and reset; its pins, its serial terminal's output, the chip's notes and the
// board file's parts as the page shows them. One board for every browser: a page that comes back
// sees the same one. A debugger may share it from a thread of its own (see PageTarget): every
// public member takes the board's lock.
class Board {
  public:
    // How far back the waveform goes, in wall-clock seconds of the present speed (at most
    // kWindow of simulated time), and the finest detail it keeps, so that a page is sent about
    // as much at any speed: 0.5 ms at real time, 5 us at 0.01x, where a serial line's bits show.
    static constexpr double kWindow = 4, kQuantum = 0.5e-3;
    // What a page that connects is given of the terminal's output.
    static constexpr size_t kTerminalKept = 64 * 1024;

    // `name`: the image's, for the page's title; `log`: a line for the command's stderr (the
    // chip's notes, line errors); `parts`: the board file's, if there is one.
    Board(lpc810sim::Simulator &sim, std::string name, double baud,
          const lpc810sim::FrameFormat &format, std::function<void(const std::string &)> log,
          PartsView *parts = nullptr);

    lpc810sim::Simulator &simulator() { return sim_; }
    // The waveform, the duties and the time since reset start from the board as it is now (as
    // after a snapshot was loaded into it).
    void restartViews();
    // The terminal on PIO0_4 and PIO0_0, for bytes to send at set times.
    lpc810sim::Lpc810::TerminalPort &terminal() { return terminal_; }
    // What the pages give the board goes through `inputs()` into `journal()`; while a journal
    // is replayed the page's buttons, voltages, parts, terminal and reset are refused. Set up
    // before the board runs.
    lpc810replay::Journal &journal() { return journal_; }
    lpc810replay::Inputs &inputs() { return inputs_; }

    // Runs the chip up to where its speed puts it at wall-clock time `now` (seconds on a steady
    // clock), giving up what it cannot catch up with in a few milliseconds of host time.
    void advance(double now);
    // Carries out a command from the page; "" when done, else why not (the debugger holds the
    // chip).
    std::string apply(const Command &command, double now);
    // Text sent from a page that the terminal has no room for yet: while there is any, pages
    // should send no more (the terminal takes it as its queue empties, at each advance).
    bool inputWaiting() const {
        std::lock_guard lock(mutex_);
        return !input_.empty();
    }

    // The supply the pins' voltages go up to.
    double vdd() const {
        std::lock_guard lock(mutex_);
        return sim_.chip().pins().vdd();
    }

    // Everything a page needs to draw the board: {"type":"board",...}.
    std::string snapshot();
    // What changed since the last update: {"type":"update",...}, the same for every page; each
    // pin's duty is the fraction of simulated time it was high since the update before.
    std::string update();

    // ---- for a debugger ----
    // While a debugger is attached it holds the chip: the page shows it halted, and refuses
    // Run, Step and Reset, until the debugger resumes it. It then runs at the page's speed until
    // a breakpoint, a watchpoint, a fault or the firmware's stop, or until the page's Pause or
    // Step halts it, as the debugger's Ctrl-C does.
    // Runs `f` on the chip held for the debugger, which attaches with the first call (a running
    // chip is halted then).
    void debug(const std::function<void()> &f);
    // The debugger's continue.
    void resumeForDebugger();
    // The run's end since the last resume, waited for up to `seconds`: Halted when the page
    // halted it. The chip is held again.
    std::optional<lpc810sim::Simulator::Result> awaitStop(double seconds);
    // The debugger's Ctrl-C: false when the run ended first (awaitStop gives how).
    bool interruptForDebugger();
    // The debugger has gone, after `f` let go of the chip: a held board runs on.
    void release(const std::function<void()> &f);

  private:
    enum class State { Running, Paused, Stopped };
    void attach();
    void haltForDebugger(lpc810sim::Simulator::Result result);
    void received(uint8_t byte);
    void feedTerminal();
    void note(const std::string &text);
    void stopped();
    // The fields every message has: time, clock, the pins, the run state.
    std::string status();
    static std::string marksJson(const std::vector<Waveform::Mark> &marks);
    std::string notesJson(size_t from) const;

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any debugStopped_;
    bool attached_ = false; // a debugger holds the chip while not Running
    std::optional<lpc810sim::Simulator::Result> debugStop_;
    lpc810sim::Simulator &sim_;
    std::string name_;
    std::function<void(const std::string &)> log_;
    PartsView *parts_;
    lpc810sim::Lpc810::TerminalPort &terminal_;
    lpc810sim::CodeSymbols symbols_;
    Waveform waveform_;
    Duty duty_;
    Duty::Fractions duties_{};
    State state_ = State::Running;
    double speed_ = 1;
    // The simulated time that wall-clock time `anchorWall_` stands for.
    double anchorWall_ = -1, anchorSim_ = 0;
    double resetAt_ = 0;      // the simulated time of the last reset
    std::string output_;      // the terminal's output, the last kTerminalKept bytes or more
    std::string freshOutput_; // since the last update
    std::string input_;       // from the pages, for the terminal (see inputWaiting)
    std::vector<std::string> notes_;
    size_t notesSent_ = 0;
    PressTiming presses_[Waveform::kPins];
    lpc810replay::Journal journal_;
    lpc810replay::Inputs inputs_;
};

} // namespace lpc810web
