/*
 * Builds one simulated board from the options and serves it as a web page until a signal arrives.
 * The options, image and snapshot are checked first, then the port and output files are opened,
 * and only then is the board built, restored and given its journal; a failure on the way returns
 * kBadInput. A debugger, if asked for, works on the same board from a second thread, which is
 * joined before the waveform, journal and files are finished.
 */
#include "board_clock.h"
#include "board_setup.h"
#include "commands.h"
#include "debugging.h"
#include "journal_wiring.h"
#include "outputs.h"
#include "page_server.h"
#include "page_target.h"
#include "report.h"
#include "signals.h"
#include "vcd.h"

#include <thread>

namespace lpc810cli {

using namespace lpc810sim;

int serve(const Options &o, const std::optional<lpc810replay::Journal> &replay,
          const std::vector<std::string> &boardArgs) {
    std::optional<BoardPlan> plan = checkBoard(o);
    std::optional<Image> image;
    if (!plan || !(image = readImage(o.image)))
        return kBadInput;
    Snapshots snapshots(*image, o.boardFile, 1);
    if (!snapshots.read(o.loadFile))
        return kBadInput;
    std::unique_ptr<lpc810web::Server> server;
    try {
        server = std::make_unique<lpc810web::Server>(uint16_t(o.port));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lpc810-sim: --port %d: %s\n", o.port, e.what());
        return kBadInput;
    }
    Outputs outputs;
    FILE *vcdFile = nullptr, *record = nullptr;
    // A file is opened only when its option names one, so further down a null pointer means the
    // option was not given.
    if (!o.vcdFile.empty() && !(vcdFile = outputs.open("--vcd", o.vcdFile, o.image)))
        return kBadInput;
    if (!o.recordFile.empty() && !(record = outputs.open("--record", o.recordFile, o.image)))
        return kBadInput;
    std::unique_ptr<gdb::Server> debugger;
    if (o.gdbPort >= 0 && !(debugger = openGdb(o.gdbPort, " or the page runs it")))
        return kBadInput;
    Simulator sim(*image);
    BoardClock clock(sim.chip());
    std::unique_ptr<lpc810board::Board> parts;
    if (!buildBoard(*plan, sim, clock, parts).empty())
        return kBadInput;
    std::optional<lpc810web::PartsView> partsView;
    if (parts)
        partsView.emplace(*parts, clock);
    // "runs/blink.elf" is shown as "blink.elf". Without a slash find_last_of() gives npos, and
    // npos + 1 wraps to 0, which keeps the whole name.
    lpc810web::Board board(
        sim, o.image.substr(o.image.find_last_of('/') + 1), plan->baud, plan->frame,
        [](const std::string &line) {
            std::fprintf(stderr, "lpc810-sim: %s\n", escape(line).c_str());
        },
        partsView ? &*partsView : nullptr);
    // Restoring waits until the parts and the terminal are attached, and schedule() follows it
    // because its times count from the snapshot's.
    if (!snapshots.restore(sim))
        return kBadInput;
    board.restartViews();
    schedule(*plan, sim, board.terminal(), snapshots.start());
    std::optional<lpc810replay::Journal> journal =
        startJournal(o, replay, sim.chip(), boardArgs, 1);
    if (!journal)
        return kBadInput;
    board.journal() = std::move(*journal);
    if (replay && !startReplay(o, board.inputs(), board.journal()))
        return kBadInput;
    board.inputs().keep(record != nullptr);
    std::unique_ptr<VcdWriter> vcd;
    if (vcdFile)
        vcd = std::make_unique<VcdWriter>(sim, vcdFile);
    endOnSignals();
    std::fprintf(stderr, "lpc810-sim: the board is on http://127.0.0.1:%u/ (Ctrl-C ends)\n",
                 unsigned(server->port()));
    auto quit = [] { return interrupted != 0; };
    std::thread debugging;
    if (debugger) {
        lpc810web::Command pause;
        pause.kind = lpc810web::Command::Kind::Pause;
        // The pause is applied before the debugger's thread exists, so that thread finds the board
        // already paused.
        board.apply(pause, 0);
        debugging = std::thread([&] {
            lpc810web::serveDebuggers(board, *debugger, quit,
                                      snapshots.commands(sim, [&board] { board.restartViews(); }));
        });
    }
    server->serve(board, quit);
    // The thread holds references to locals of this function, and destroying a joinable
    // std::thread ends the program. Both sides watch `quit`, so the signal that ends serve() is
    // also the debugger's cue.
    if (debugging.joinable())
        debugging.join();
    if (vcd)
        vcd->finish();
    finishJournal(record, board.inputs(), board.journal(), false);
    return outputs.close() ? kPassed : kBadInput;
}

} // namespace lpc810cli
