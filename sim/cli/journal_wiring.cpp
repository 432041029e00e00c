/*
 * Ties the journal of outside inputs to the command line and the run. For recording, shapingArgs
 * lists the options that shape the board, startJournal adds the flash checksum and terminal count,
 * and finishJournal writes the text once the end is known. For a replay, openReplay puts the
 * stored options into the command's, startJournal checks that the board matches, and startReplay
 * starts the inputs. kShaping, shapingArgs and the copies in openReplay name the same seven
 * options and must change together.
 */
#include "journal_wiring.h"

#include "board_options.h"
#include "isp.h"

namespace lpc810cli {

namespace {

// The board's options a journal keeps.
constexpr const char *kShaping[] = {"--baud", "--frame", "--vdd",  "--zero-wait",
                                    "--send", "--drive", "--board"};

} // namespace

// Gives a fresh journal without a replay, else a copy of the replayed one once it matches this
// board; nullopt after a message on stderr.
std::optional<lpc810replay::Journal>
startJournal(const Options &o, const std::optional<lpc810replay::Journal> &replay,
             lpc810sim::Lpc810 &chip, const std::vector<std::string> &args, unsigned terminals) {
    // Taken from the chip and not from the image, so that the contents of a --flash file count;
    // the flash must be in place before this call.
    uint32_t flash = lpc810sim::crc32(chip.flash());
    if (!replay) {
        lpc810replay::Journal journal;
        journal.flash = flash;
        journal.terminals = terminals;
        journal.options = args;
        return journal;
    }
    // A count of 2 stands for a second terminal, the one on USART1.
    if (replay->terminals != terminals) {
        std::fprintf(stderr, "lpc810-sim: --replay %s: recorded %s a terminal on USART1: %s\n",
                     o.replayFile.c_str(), replay->terminals == 2 ? "with" : "without",
                     replay->terminals == 2 ? "give --serial1" : "leave out --serial1");
        return std::nullopt;
    }
    if (replay->flash != flash) {
        std::fprintf(stderr,
                     "lpc810-sim: --replay %s: recorded from another image (its flash has CRC-32 "
                     "0x%08X, this board's 0x%08X%s)\n",
                     o.replayFile.c_str(), replay->flash, flash,
                     o.flashFile.empty() ? "" : ": give a --flash file as it was before the run");
        return std::nullopt;
    }
    return replay;
}

// Needs a finished journal: its end is read for the message below.
bool startReplay(const Options &o, lpc810replay::Inputs &inputs,
                 const lpc810replay::Journal &journal) {
    try {
        inputs.replayFrom(0);
    } catch (const lpc810replay::JournalError &e) {
        std::fprintf(stderr, "lpc810-sim: --replay %s: %s\n", o.replayFile.c_str(), e.what());
        return false;
    }
    std::fprintf(stderr,
                 "lpc810-sim: replaying %s: %zu inputs up to %.9f s; input from outside waits "
                 "until then\n",
                 o.replayFile.c_str(), journal.inputs.size(), journal.end->seconds);
    return true;
}

void finishJournal(FILE *record, lpc810replay::Inputs &inputs, lpc810replay::Journal &journal,
                   bool compare) {
    lpc810replay::RunEnd end = inputs.end();
    // Compared before the recorded end is overwritten below. A difference is only reported, and a
    // requested record is still written.
    if (compare && journal.end && !(end == *journal.end))
        std::fprintf(
            stderr,
            "lpc810-sim: the replay %s at cycle %llu after %llu instructions, the "
            "recorded run %s at cycle %llu after %llu\n",
            end.stopped ? "stopped" : "ended", (unsigned long long)end.cycle,
            (unsigned long long)end.instructions, journal.end->stopped ? "stopped" : "ended",
            (unsigned long long)journal.end->cycle, (unsigned long long)journal.end->instructions);
    // The end is set before text() is called, so the written journal carries this run's end and
    // not the one it was replayed from.
    journal.end = end;
    if (record != nullptr)
        std::fputs(journal.text().c_str(), record);
}

bool recordable(const Options &o) {
    // A negative port means no debugger; port 0 counts as one.
    if (o.recordFile.empty() || o.gdbPort < 0)
        return true;
    std::fprintf(stderr, "lpc810-sim: --record with --gdb: the debugger's writes would change the "
                         "run unrecorded; record without it, replay with it\n");
    return false;
}

std::vector<std::string> shapingArgs(const Options &o) {
    using lpc810replay::exactNumber;
    // These three are written even at their default values, so a replay does not depend on what
    // the defaults are by then. Name and value are separate items, as parseBoardOptions looks
    // names up item by item.
    std::vector<std::string> args{"--baud", exactNumber(o.baud), "--frame", o.frame,
                                  "--vdd",  exactNumber(o.vdd)};
    if (o.zeroWait)
        args.push_back("--zero-wait");
    // Two texts become --send A --send B, in the order given.
    for (const std::string &send : o.sends)
        args.insert(args.end(), {"--send", send});
    for (const std::string &drive : o.drives)
        args.insert(args.end(), {"--drive", drive});
    if (!o.boardFile.empty())
        args.insert(args.end(), {"--board", o.boardFile});
    return args;
}

// `what` and `until` are phrases set into the help, so each command can name its own outside
// inputs and what ends the wait after a replay.
void addJournalOptions(CLI::App *cmd, Options &o, const char *what, const char *until) {
    cmd->add_option("--record", o.recordFile,
                    std::string("write every input that comes from outside (") + what +
                        ") with the cycle it came at, and the board's options, to FILE as the "
                        "run ends: a journal for --replay (docs/time-travel.md); not with --gdb, "
                        "whose writes would change the run unrecorded");
    cmd->add_option("--replay", o.replayFile,
                    std::string("run the image with the inputs of a journal --record wrote, each "
                                "at its cycle, on the board it describes (leave out --baud, "
                                "--frame, --vdd, --zero-wait, --send, --drive and --board); input "
                                "from outside waits until the journal's end, ") +
                        until +
                        ". The run repeats the recorded one exactly, translated or not, with "
                        "fast-forward or not, under --gdb too");
}

std::optional<lpc810replay::Journal> openReplay(Options &o, const CLI::App *cmd) {
    lpc810replay::Journal journal;
    try {
        journal = lpc810replay::Journal::read(o.replayFile);
    } catch (const lpc810replay::JournalError &e) {
        std::fprintf(stderr, "lpc810-sim: --replay %s\n", escape(e.what()).c_str());
        return std::nullopt;
    }
    // count() tells a given option from a default, so even --vdd with its default value is
    // refused. Each name must be registered on `cmd`, as CLI11's get_option throws for one it does
    // not know.
    for (const char *name : kShaping)
        if (cmd->get_option(name)->count() > 0) {
            std::fprintf(stderr,
                         "lpc810-sim: --replay %s: the board's options come from the journal; "
                         "leave out %s\n",
                         o.replayFile.c_str(), name);
            return std::nullopt;
        }
    // Parsed into a separate Options so that `o` stays untouched when the stored list is refused.
    Options recorded;
    if (!parseBoardOptions(o.image, journal.options, recorded,
                           "--replay " + o.replayFile + ": its options"))
        return std::nullopt;
    // Only what shapes the board is taken over; the rest, such as --no-jit and --flash, stays as
    // the command line gave it.
    o.baud = recorded.baud;
    o.frame = recorded.frame;
    o.vdd = recorded.vdd;
    o.zeroWait = recorded.zeroWait;
    o.sends = recorded.sends;
    o.drives = recorded.drives;
    o.boardFile = recorded.boardFile;
    return journal;
}

} // namespace lpc810cli
