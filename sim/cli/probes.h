#pragma once

// What run watches on the board and writes to files: the pin changes on stdout, the register
// and bus traces, the waveform, the timing picture, and the instruction trace, profile and
// coverage that see the core one instruction at a time.
#include "board.h"
#include "coverage.h"
#include "insn_trace.h"
#include "outputs.h"
#include "plan.h"
#include "profile.h"
#include "stepper.h"
#include "svg.h"
#include "symbols.h"
#include "vcd.h"

#include <memory>
#include <optional>

namespace lpc810cli {

class Probes {
  public:
    // Opens every file the options name; false after one line on stderr.
    bool open(const Options &o);
    // The timing picture, on the board before its terminals are.
    void startPicture(lpc810sim::Simulator &sim, const BoardPlan &plan);
    // A byte USART0's terminal received, for the picture.
    void received(uint8_t byte, double seconds);
    // The rest, on the board with its terminals; false after one line on stderr.
    bool attach(lpc810sim::Simulator &sim, const lpc810sim::Image &image, const Options &o,
                const RunPlan &plan, const CodePlan &code, lpc810board::Board *parts);
    // What steps the core through the run: nullptr when nothing needs every instruction.
    lpc810sim::Stepper *stepper() { return stepper_.get(); }
    // --record's file, nullptr without it.
    FILE *record() const { return record_; }
    // After the run: the measured functions on stdout, the profile and the coverage.
    void writeResults(const Options &o);
    // The files finished and closed; false after one line on stderr if one could not be written.
    bool finish(lpc810board::Board *parts);

  private:
    Outputs outputs_;
    FILE *trace_ = nullptr, *vcdFile_ = nullptr, *svgFile_ = nullptr, *insnFile_ = nullptr,
         *profileFile_ = nullptr, *busTrace_ = nullptr, *coverageFile_ = nullptr,
         *record_ = nullptr;
    std::unique_ptr<lpc810sim::TimingPicture> picture_;
    std::unique_ptr<lpc810sim::VcdWriter> vcd_;
    std::optional<lpc810sim::CodeSymbols> symbols_;
    std::unique_ptr<lpc810sim::Stepper> stepper_;
    std::unique_ptr<lpc810sim::InsnTrace> insnTrace_;
    std::unique_ptr<lpc810sim::Profile> profile_;
    std::unique_ptr<lpc810sim::Coverage> coverage_;
};

} // namespace lpc810cli
