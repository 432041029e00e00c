/*
 * Turns a plan into a board that is ready to run. readImage loads the firmware, buildBoard applies
 * the flash file, parts, supply and core settings to a simulator, and schedule queues the
 * terminal's text and the pin drives on it. Image and board file errors are printed here and
 * handed back as a value instead of an exception.
 */
#include "board_setup.h"

#include "board_clock.h"

#include <cstdio>

namespace lpc810cli {

using lpc810sim::Simulator;

std::optional<lpc810sim::Image> readImage(const std::string &path) {
    try {
        return lpc810sim::loadImage(path);
    } catch (const lpc810sim::ImageError &e) {
        std::fprintf(stderr, "lpc810-sim: %s\n", e.what());
        return std::nullopt;
    }
}

std::string buildBoard(const BoardPlan &plan, Simulator &sim, lpc810board::Clock &clock,
                       std::unique_ptr<lpc810board::Board> &parts, bool warn) {
    lpc810sim::Lpc810 &chip = sim.chip();
    // An early return leaves the simulator partly set up, so a non-empty result means that it is
    // not to be run.
    try {
        if (!plan.flashFile.empty())
            sim.keepFlashIn(plan.flashFile);
    } catch (const lpc810sim::ImageError &e) {
        std::fprintf(stderr, "lpc810-sim: --flash %s\n", e.what());
        return "the flash file";
    }
    if (!plan.boardFile.empty()) {
        lpc810board::BoardWiring wiring{
            [&chip](const std::string &pin) -> lpc810board::Net & { return chip.pins().net(pin); },
            clock,
            [warn](const std::string &w) {
                if (warn)
                    std::fprintf(stderr, "lpc810-sim: %s\n", w.c_str());
            },
            [&chip](const std::string &problem) { chip.notes().once(problem); }};
        try {
            parts = lpc810board::Board::load(plan.boardFile, wiring);
        } catch (const lpc810board::BoardError &e) {
            std::fprintf(stderr, "lpc810-sim: %s\n", escape(e.what()).c_str());
            return "the board file";
        }
    }
    // The parts must be loaded by now, as their raw pointer is passed on; it is null without a
    // board file.
    sim.attachState(lpc810sim::boardState(clock, parts.get()));
    chip.pins().setVdd(plan.vdd, sim.seconds());
    sim.setFastForward(plan.fastForward);
    if (!plan.translate)
        sim.setTranslation(false);
    sim.core().setZeroWait(plan.zeroWait);
    return "";
}

void schedule(const BoardPlan &plan, Simulator &sim, lpc810sim::Lpc810::TerminalPort &terminal,
              double start) {
    for (const TimedText &send : plan.sends)
        for (char c : send.bytes)
            terminal.send(uint8_t(c), start + send.seconds);
    // The series stand in the order of their kSeries drives, so the iterator moves only at those:
    // with drives level, series, volts, series, the fourth takes entry 1.
    auto points = plan.series.begin();
    for (const PinDrive &d : plan.drives)
        if (d.level == PinDrive::kSeries) {
            // A copy, as the shift by `start` must not alter the plan.
            std::vector<Simulator::VoltPoint> later = *points++;
            for (Simulator::VoltPoint &p : later)
                p.seconds += start;
            sim.driveSeries(d.pin, later);
        } else if (d.level == PinDrive::kVolts)
            sim.driveVolts(start + d.seconds, d.pin, d.volts);
        else
            sim.drivePin(start + d.seconds, d.pin, d.level);
}

} // namespace lpc810cli
