/*
 * Declares the board's command-line options for CLI11 and also parses a stored list of them, such
 * as a journal keeps. addBoardOptions binds each option to a field of Options; parseBoardOptions
 * registers the same set on a parser of its own, so both routes know the same names. The stored
 * list is first scanned for unknown names, to report them under the caller's prefix, and then
 * handed to CLI11, which converts the values.
 */
#include "board_options.h"

#include "board_file.h"

#include <algorithm>
#include <cstdio>

namespace lpc810cli {

// CLI11 keeps references to the fields and writes them while parsing, so `o` must outlive the
// parse of `cmd`. The defaults shown in the help are the values `o` holds at this call.
void addBoardOptions(CLI::App *cmd, Options &o) {
    cmd->add_option("image", o.image, "firmware image (32-bit little-endian ARM ELF)")->required();
    cmd->add_option("--baud", o.baud,
                    "baud rate of the serial terminal, which listens on PIO0_4 and sends on "
                    "PIO0_0: 1 to 10000000")
        ->capture_default_str();
    cmd->add_option("--frame", o.frame,
                    "the terminal's characters in both directions: data bits (7-9), parity "
                    "(N, E, O), stop bits (1, 2), e.g. 7E2")
        ->capture_default_str();
    // One value for each --send: a CLI11 list option would otherwise go on taking the words after
    // it, the image's path among them. --drive needs the same.
    cmd->add_option("--send", o.sends,
                    "the terminal sends TEXT at simulated TIME, e.g. 'abc\\n'@0.1s, with the "
                    "escapes \\n \\r \\t \\\\ \\xNN; repeatable. What comes faster than the "
                    "line carries is queued and sent back to back")
        ->allow_extra_args(false);
    cmd->add_flag("--no-fast-forward", o.noFastForward,
                  "execute every iteration of waiting loops instead of skipping them; "
                  "simulated results are the same, only slower");
    cmd->add_flag("--no-jit", o.noJit,
                  "interpret every instruction instead of running flash code translated to "
                  "host code (x86-64 hosts); simulated results are the same, only slower. "
                  "LPC810_NO_JIT set in the environment does the same");
    cmd->add_flag("--zero-wait", o.zeroWait,
                  "the ideal core: flash without wait states whatever FLASHCFG says, for the "
                  "Cortex-M0+'s own cycle counts");
    cmd->add_option("--drive", o.drives,
                    "drive a pin from outside: PIO0_n=LEVEL@TIME with LEVEL 0, 1 or z "
                    "(released, back to what its IOCON mode gives), e.g. PIO0_1=0@1.5s, or a "
                    "voltage from 0 to 5 V (PIO0_1=1.25V@0.5s, 800mV), or PIO0_n=FILE.csv: a "
                    "piecewise-linear voltage, a SECONDS,VOLTS point per line in order of time, "
                    "held at the last; repeatable. A voltage reads high from 0.7 VDD up and low "
                    "from 0.3 VDD down, keeping its level between. Against an output driving the "
                    "other level it is contention, noted, and the pin reads low (against a "
                    "voltage the output wins). PIO0_5 is the RESET pin: low holds the chip in "
                    "reset, high starts it again")
        ->allow_extra_args(false);
    cmd->add_option("--vdd", o.vdd,
                    "the board's supply in volts, 1.8 to 3.6: the pads' high level, the pull-ups' "
                    "rail, the input thresholds and the comparator's ladder follow it")
        ->capture_default_str();
    cmd->add_option("--flash", o.flashFile,
                    "keep the chip's whole flash (4096 bytes) in FILE across runs: made from "
                    "the image when it does not exist, else the flash is FILE's and the image "
                    "gives only its symbols; every write to flash (IAP, ISP, a debugger's load) "
                    "lands in it");
    // The type names are asked for at run time, so the help follows what Board knows.
    cmd->add_option(
        "--board", o.boardFile,
        "the parts wired to the chip, from a YAML board file: a list of parts, each with its "
        "type (" +
            lpc810board::Board::knownTypes() +
            "), an optional name, its pins (e.g. {sda: PIO0_2, scl: PIO0_3}) and settings, and "
            "the board's pull-ups (pull-ups: [PIO0_2, PIO0_3], 4.7 kOhm to VDD); docs/board.md "
            "describes each part");
    cmd->add_option("--load", o.loadFile,
                    "start from the board saved in FILE (by --save-at or GDB's 'monitor save') "
                    "instead of from reset, its time and everything on it as they were; every "
                    "time the other options give (--for, --send, --drive...) counts from the "
                    "time it was saved at. It must be of the same image, board file and "
                    "terminals (--serial1)");
}

// `args` is a copy, so the reordering below does not touch the caller's list. On failure `o` may
// be partly filled; a caller that must keep its options passes a fresh one.
bool parseBoardOptions(const std::string &image, std::vector<std::string> args, Options &o,
                       const std::string &where) {
    CLI::App app;
    addBoardOptions(&app, o);
    // An option of run's that is not the board's, or none at all, named as the user wrote it.
    for (size_t i = 0; i < args.size(); ++i) {
        // CLI11 gives its own app a --help option, which would end the parse as a request for
        // help, so here it is refused like an unknown name.
        const CLI::Option *option = app.get_option_no_throw(args[i]);
        if (option && args[i] != "--help") {
            // In {--send, --x@1s} the first item moves i on by one, so the text after it is not
            // judged as an option; a flag expects no value and adds 0.
            i += option->get_items_expected_min() > 0; // its value may start with --
            continue;
        }
        // Words without two leading dashes are left for CLI11 to judge.
        if (args[i].rfind("--", 0) != 0)
            continue;
        std::string known;
        // The positional image has no long name and so drops out of the list, as does help.
        for (const CLI::Option *o : app.get_options())
            if (!o->get_lnames().empty() && o->get_lnames()[0] != "help")
                known += (known.empty() ? "" : ", ") + o->get_lnames()[0];
        std::fprintf(stderr, "lpc810-sim: %s: '%s' is not one of the board's options (%s)\n",
                     where.c_str(), escape(args[i].substr(2)).c_str(), known.c_str());
        return false;
    }
    // The image is a required positional, so the parse would fail without it.
    args.insert(args.begin(), image);
    // CLI11 takes arguments from the back: {fw.elf, --vdd, 3.0} has to arrive as {3.0, --vdd,
    // fw.elf}.
    std::reverse(args.begin(), args.end()); // as CLI11 takes a vector
    try {
        app.parse(args);
        return true;
    } catch (const CLI::ParseError &e) {
        // Reports what the scan lets through, such as a missing value or a word where --vdd wants
        // a number.
        std::fprintf(stderr, "lpc810-sim: %s: %s\n", where.c_str(), escape(e.what()).c_str());
        return false;
    }
}

} // namespace lpc810cli
