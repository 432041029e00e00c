#include "board_clock.h"
#include "board_setup.h"
#include "commands.h"
#include "debugging.h"
#include "journal_wiring.h"
#include "parts_view.h"
#include "probes.h"
#include "report.h"
#include "run_loop.h"
#include "semihosting.h"
#include "serial_lines.h"
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace lpc810cli {

using namespace lpc810sim;

namespace {

// The firmware's console through the debugger, and its exit status as the run's.
std::unique_ptr<Semihosting> semihost(Simulator &sim, const Options &o, Progress &progress) {
    Lpc810 &chip = sim.chip();
    return std::make_unique<Semihosting>(
        sim.core(), Semihosting::Host{[&progress](const std::string &bytes, bool error) {
                                          progress.clear();
                                          std::fwrite(bytes.data(), 1, bytes.size(),
                                                      error ? stderr : stdout);
                                      },
                                      [&chip] { return chip.seconds(); }, [&sim] { sim.halt(); },
                                      [&chip](const std::string &text) { chip.notes().once(text); },
                                      o.commandLine.empty() ? o.image : o.commandLine});
}

} // namespace

int run(const Options &o, const std::optional<lpc810replay::Journal> &replay,
        const std::vector<std::string> &boardArgs) {
    std::optional<RunPlan> plan = checkRun(o);
    std::optional<Image> image;
    std::optional<CodePlan> code;
    if (!plan || !(image = readImage(o.image)) || !(code = checkCode(o, *image)))
        return kBadInput;
    Snapshots snapshots(*image, o.boardFile, plan->serial1 ? 2 : 1);
    if (!snapshots.read(o.loadFile))
        return kBadInput;
    Simulator sim(*image);
    Probes probes; // gone before the board it watches
    if (!probes.open(o))
        return kBadInput;
    BoardClock clock(sim.chip());
    std::unique_ptr<lpc810board::Board> parts;
    if (!buildBoard(plan->board, sim, clock, parts).empty())
        return kBadInput;
    std::optional<lpc810replay::Journal> journal =
        startJournal(o, replay, sim.chip(), boardArgs, plan->serial1 ? 2 : 1);
    if (!journal)
        return kBadInput;
    // Signals end the run cleanly from before the lines that tell a user or a script the run is
    // there. A closed pipe on stdout is output that cannot be written, not a death by SIGPIPE:
    // the run ends at the next slice and says so.
    endOnSignals();
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<gdb::Server> debugger;
    SerialLines lines;
    if ((o.gdbPort >= 0 && !(debugger = openGdb(o.gdbPort, ""))) || !lines.open(*plan, o))
        return kBadInput;
    Progress progress(isatty(STDERR_FILENO));
    sim.chip().notes().setSink([&progress](const std::string &text) {
        progress.clear();
        std::fprintf(stderr, "lpc810-sim: note: %s\n", escape(text).c_str());
    });
    Expectations expectations(plan->expected, plan->failTexts);
    lines.attach(sim, plan->board, progress, [&](uint8_t b, double seconds) {
        probes.received(b, seconds);
        if (expectations.feed(b))
            sim.halt();
    });
    // A loaded board goes on from its time, and every time the options give counts from there.
    if (!snapshots.restore(sim))
        return kBadInput;
    plan->until += snapshots.start();
    plan->saves.countFrom(snapshots.start());
    schedule(plan->board, sim, lines.terminal(), snapshots.start());
    probes.startPicture(sim, plan->board);
    // A replay ends where the recorded run ended, or goes on until the firmware stops as it did.
    const bool toTheEnd = replay && !replay->end->stopped;
    if (toTheEnd)
        plan->until = std::min(plan->until, replay->end->seconds);
    lpc810replay::Inputs door(sim, *journal);
    door.keep(!o.recordFile.empty() || debugger);
    lines.connect(sim, door);
    // The board file's parts, for a journal of the page's presses and temperatures.
    std::optional<lpc810web::PartsView> partsView;
    if (parts) {
        partsView.emplace(*parts, clock);
        door.onPart([&partsView](const lpc810replay::Input &in) { return partsView->apply(in); });
    }
    if (replay && !startReplay(o, door, *journal))
        return kBadInput;
    std::unique_ptr<Semihosting> semihosting = o.semihosting ? semihost(sim, o, progress) : nullptr;
    auto exited = [&semihosting]() -> std::optional<int> {
        return semihosting ? semihosting->exitStatus() : std::nullopt;
    };
    if (!probes.attach(sim, *image, o, *plan, *code, parts.get()))
        return kBadInput;

    RunLoop loop(sim, lines, progress);
    std::string exitReason =
        loop.run(*plan, probes.stepper(), expectations, debugger.get(), exited, door, snapshots);
    // The run, the debugger's too, went as far as the recorded one.
    if (toTheEnd && exitReason == "duration" && plan->until == replay->end->seconds)
        exitReason = "end of the journal";
    // A --save-at that failed lets the run go on; its exit status is 1.
    bool saved = plan->saves.finish(sim.seconds());
    lines.flush();
    progress.clear();
    // The report's lines start on a line of their own after serial output that ends mid-line.
    if (o.report && lines.midLine() && plan->serial.kind == SerialSpec::Kind::Stdio)
        std::printf("\n");
    if (o.report)
        printReport(sim, loop.wall(), exitReason);
    probes.writeResults(o);
    // A full disk or a closed pipe must not pass for a good run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "lpc810-sim: cannot write the output: %s\n", std::strerror(errno));
        return kBadInput;
    }
    finishJournal(probes.record(), door, *journal,
                  exitReason == "end of the journal" || !endedCleanly(exitReason));
    if (!probes.finish(parts.get()) || !saved)
        return kBadInput;
    if (std::optional<int> status = exited())
        return *status;
    return verdict(sim, expectations, exitReason);
}

} // namespace lpc810cli
