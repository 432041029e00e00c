// lpc810-sim: runs an LPC810 firmware image on the simulated chip with a serial terminal on
// PIO0_4 and PIO0_0 whose other end is stdio, a pseudo-terminal or a TCP socket and, on request,
// shows every pin change, every register access and a report. Here the options are parsed and
// the command they name is called.
#include "board_options.h"
#include "commands.h"
#include "journal_wiring.h"
#include "report.h"
#include "scenario.h"

#include <CLI/CLI.hpp>

using namespace lpc810cli;

// Run, serve and test fill one shared Options object. Everything up to app.parse only registers
// options; the parse then writes the values or throws, and the rest picks the command by asking
// which subcommand was parsed. Help and version end with the parser's status, bad usage with
// kBadInput, the rest with what the called command returns.
int main(int argc, char **argv) {
    CLI::App app{"Simulator of the LPC810 (Cortex-M0+, 4 KB flash, 1 KB SRAM) that runs firmware "
                 "images in simulated time, with a serial terminal on PIO0_4 and PIO0_0."};
    // Exactly one subcommand must be given. The dispatch at the end relies on it: it falls through
    // to run when none of the other three was parsed, so a bare lpc810-sim has to fail in the
    // parser.
    app.require_subcommand(1);
    // CLI11 keeps references to these members and fills them during app.parse, so the object has
    // to outlive the parse and stay where it is. Some members are bound by more than one
    // subcommand, such as vcdFile by run and serve and coverageFile by run and test; as only one
    // subcommand can be parsed, only one of them writes the member.
    Options o;
    CLI::App *runCmd = app.add_subcommand(
        "run", "Flash IMAGE.elf, reset the chip and run it. Serial output goes to stdout unless "
               "--serial says otherwise. Exit "
               "status: 0 when the time is up, the expected output has appeared or on Ctrl-C "
               "(SIGINT or SIGTERM); 1 for bad input or usage; 2 when the firmware locks up, "
               "loops in an exception handler, stops its clock, stays in reset or sleeps with "
               "nothing to wake it; 3 when an expectation is not met (a fail text, the "
               "timeout, or the run ending first).");
    // This comes before the rest of run's options because --trace-bus below looks up --board by
    // name on this command.
    addBoardOptions(runCmd, o);
    addJournalOptions(runCmd, o, "the serial lines' bytes",
                      "where the run ends (or where the firmware stops, if it stopped the "
                      "recorded run)");
    CLI::Option *forOption = runCmd->add_option(
        "--for", o.duration,
        "simulated time to run, e.g. 100us, 500ms, 3s, 2min, 1h; without it the board "
        "runs until Ctrl-C");
    runCmd
        ->add_option("--serial", o.serial,
                     "the other end of the terminal: stdio (the chip's output on stdout, stdin "
                     "sent to the chip at the simulated time it is read), pty (a "
                     "pseudo-terminal, its path on stderr) or tcp:PORT (one client at a time on "
                     "127.0.0.1:PORT, 0 for any free port, shown on stderr; a second one is told "
                     "the line is taken; what the chip sends while no client is connected is "
                     "dropped, and tcp:PORT,wait starts the run once one is). With pty and tcp, "
                     "and while stdin is a pipe that has not ended, simulated time runs no "
                     "faster than wall-clock time")
        ->capture_default_str();
    runCmd->add_option("--serial1", o.serial1,
                       "a second terminal, on USART1: it listens on the pin the switch matrix "
                       "gives U1_TXD and sends on the one it gives U1_RXD, at --baud with "
                       "--frame; its other end as for --serial (stdio only if --serial is not)");
    CLI::Option *events = runCmd->add_flag(
        "--events", o.events, "print a line per pin change: simulated seconds, pin, new level");
    // A CLI11 option that holds a list goes on taking the words after it. allow_extra_args(false)
    // limits each use to one value, so in '--event-pins PIO0_2 fw.elf' the image is not taken for
    // a second pin. needs(events) makes the option a usage error without --events.
    runCmd
        ->add_option("--event-pins", o.eventPins,
                     "with --events, list only this pin (e.g. PIO0_2); repeatable")
        ->allow_extra_args(false)
        ->needs(events);
    runCmd->add_option("--trace-mmio", o.traceFile,
                       "write every peripheral register access to FILE: seconds, address, "
                       "register, R or W, value, the address and function of the instruction "
                       "(runs without fast-forward, so that every poll is in the file)");
    CLI::Option *insn = runCmd->add_option(
        "--trace-insn", o.insnFile,
        "write every executed instruction to FILE: cycle, address, function+offset, encoding, "
        "disassembly, the registers it wrote with their new values; exception entries with "
        "their stacked frame, returns, tail-chains and time asleep on lines of their own (runs "
        "without fast-forward)");
    runCmd
        ->add_option("--trace-start", o.traceStart,
                     "with --trace-insn, trace from the first instruction at this function or "
                     "address (e.g. printf, 0x1a4)")
        ->needs(insn);
    runCmd
        ->add_option("--trace-stop", o.traceStop,
                     "with --trace-insn, pause the trace at the first instruction at this "
                     "function or address, until the start comes round again")
        ->needs(insn);
    CLI::Option *profileOption = runCmd->add_option(
        "--profile", o.profileFile,
        "write the cycles of the run per call stack to FILE in the collapsed format of "
        "flame-graph tools (main;printf;print;printchar 12345), interrupt handlers on top of "
        "what they interrupted (runs without fast-forward)");
    CLI::Option *coverageOption = runCmd->add_option(
        "--coverage", o.coverageFile,
        "write the lines, branches (taken and not taken) and functions the run executed to "
        "FILE in lcov's tracefile format (.info), from the image's DWARF line table (build it "
        "with -g); merge runs with 'lcov -a', render with genhtml (runs without fast-forward)");
    CLI::Option *measure =
        runCmd
            ->add_option("--measure", o.measured,
                         "time every call of this function (a name, plain or mangled, or an "
                         "address like 0x1a4), entry to return, and end with a line "
                         "'measure: NAME calls=N min= mean= max=', then the same without the "
                         "cycles of interrupts that hit it (uninterrupted_min=...); repeatable")
            ->allow_extra_args(false);
    runCmd->add_option("--vcd", o.vcdFile,
                       "write a Value Change Dump of the run to FILE (for GTKWave, PulseView): "
                       "PIO0_0 to PIO0_5 from their levels at the start, each in a scope named "
                       "after its pin function, USART0 TXD and RXD, the NVIC's pending device "
                       "interrupts, whether the core is asleep, the comparator's output (ACMP out) "
                       "once it is powered, every edge at its simulated time to the nanosecond; "
                       "and as real-valued signals (scope analog) the voltage of each pin driven "
                       "with a voltage or carrying ACMP_I1/ACMP_I2, a point where its line "
                       "changes (GTKWave draws it as a line with Data Format, Analog, "
                       "Interpolated)");
    // needs with a name searches the options registered on run up to now and throws if --board is
    // not among them. That would happen outside the try block, before the command line is looked
    // at, so the call that registers --board has to stay above this one.
    runCmd
        ->add_option("--trace-bus", o.busTraceFile,
                     "write every transaction on the board file's buses to FILE, one line each: "
                     "seconds, the bus, the address and direction, each byte with + (ACK) or - "
                     "(NACK), e.g. '0.001234500 i2c 0x50 W 00+ 41+', or 'i2c 0x51 R nack'; "
                     "decoded from the wires, whether a part answered or not (needs --board)")
        ->needs("--board");
    runCmd->add_option("--svg", o.svgFile,
                       "draw a timing picture of the run to FILE (SVG): the pins over the whole "
                       "run, and the first character the terminal received zoomed in to its bits");
    runCmd->add_flag("--report", o.report,
                     "end with key: value lines: instructions, cycles, simulated_seconds, "
                     "wall_seconds, peak_stack_bytes, handler_cycles, the simulated seconds in "
                     "each power mode (active_seconds, sleep_seconds, deep_sleep_seconds, "
                     "power_down_seconds, deep_power_down_seconds), exit_reason");
    runCmd->add_option("--expect", o.expected,
                       "TEXT that must appear on the serial output; repeatable, in this order. "
                       "The run ends as soon as the last one has appeared (exit 0), and fails "
                       "(exit 3) if it ends first");
    runCmd->add_option("--fail-text", o.failTexts,
                       "TEXT whose appearance on the serial output fails the run at once (exit "
                       "3); repeatable");
    // Kept so that count() can tell after the parse whether --timeout was given: the 10 s default
    // applies only with --expect and without --for, so run has to know which options were typed
    // and not just their values.
    CLI::Option *timeoutOption = runCmd->add_option(
        "--timeout", o.timeout,
        "simulated time after which the run fails (exit 3) if the expected texts "
        "have not all appeared; 10s by default with --expect and no --for");
    CLI::Option *semihostingOption = runCmd->add_flag(
        "--semihosting", o.semihosting,
        "serve ARM semihosting to BKPT 0xAB as a debugger would: SYS_WRITEC, SYS_WRITE0 and "
        "SYS_WRITE to stdout (stderr for ':tt' opened to append), SYS_EXIT and "
        "SYS_EXIT_EXTENDED end the run with the firmware's status as the exit status (0 for "
        "the application's exit, 1 for another reason without a status), SYS_CLOCK, SYS_TIME, "
        "SYS_ELAPSED and SYS_TICKFREQ from simulated time (the run starts at 1970), "
        "SYS_GET_CMDLINE, SYS_ISTTY, SYS_ERRNO and the ':semihosting-features' file. The call "
        "takes the cycle of a hint; without the option BKPT faults as on a board without a "
        "debugger");
    runCmd
        ->add_option("--semihosting-cmdline", o.commandLine,
                     "the command line SYS_GET_CMDLINE gives the firmware (default: the image's "
                     "path)")
        ->needs(semihostingOption);
    CLI::Option *gdbOption =
        runCmd
            ->add_option("--gdb", o.gdbPort,
                         "serve GDB on 127.0.0.1:PORT (0: any free port) and hold the chip at its "
                         "first instruction until a debugger connects and continues; time stands "
                         "still while the target is halted")
            ->check(CLI::Range(0, 65535));
    // type_size(2) makes one use take two words, TIME and then FILE, and allow_extra_args(false)
    // stops it there. So '--save-at 30s a.sav --save-at 60s b.sav fw.elf' holds two pairs and
    // leaves fw.elf to be the image; a use with only one word after it is a usage error.
    CLI::Option *saveAtOption =
        runCmd
            ->add_option("--save-at", o.saveAt,
                         "save the whole board to FILE when simulated time reaches TIME (e.g. "
                         "30s, counted as --for counts), for --load; the run goes on. "
                         "Repeatable")
            ->type_size(2)
            ->type_name("TIME FILE")
            ->allow_extra_args(false);
    // Under GDB the debugger runs the core, not the stepper nor the run loop that saves.
    for (CLI::Option *stepped : {insn, profileOption, measure, coverageOption, saveAtOption})
        stepped->excludes(gdbOption);
    // Besides the board and journal options it shares with run, serve takes --port and its own
    // --gdb and --vcd. Options that run registers for itself, such as --for or --expect, are
    // unknown here and end as usage errors.
    CLI::App *serveCmd = app.add_subcommand(
        "serve", "Flash IMAGE.elf and show the board in a browser: the page at "
                 "http://127.0.0.1:PORT/ draws the pins, LEDs and buttons, the board file's "
                 "parts (their LEDs, buttons, a sensor's temperature to set), the serial "
                 "terminal and a waveform of the pins, while the chip runs here at real time (a "
                 "speed, pause, step and reset on the page). Listens on 127.0.0.1 only; runs "
                 "until Ctrl-C (exit 0); 1 for bad input or usage.");
    addBoardOptions(serveCmd, o);
    addJournalOptions(serveCmd, o, "the page's buttons, voltages, parts, terminal and reset",
                      "and the page's is taken again from there");
    serveCmd->add_option("--port", o.port, "the page's TCP port on 127.0.0.1 (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    // The step kinds are fetched from the scenario code while the help text is built, so the help
    // follows what stepKinds() returns. Test does not call addBoardOptions: the board, baud rate
    // and the like come from each scenario file, and only the switches registered below apply to
    // all of them.
    CLI::App *testCmd = app.add_subcommand(
        "test", "Run scenario files: each names an IMAGE, the options of run that it takes "
                "(board, baud, frame, send, drive, no-jit, ...) and steps that wait for the "
                "firmware (" +
                    lpc810scenario::stepKinds() +
                    "), each in simulated time with its own timeout. One line per step as it "
                    "passes; a failed step ends its scenario with what was seen, the last serial "
                    "lines and the pins' last second as a VCD. Exit status: 0 when every "
                    "scenario passes; 1 for bad input or usage; 2 when a firmware stops; 3 when "
                    "a step is not met.");
    testCmd->add_option("scenario", o.scenarios, "scenario files (YAML)")->required();
    testCmd
        ->add_option("-j,--jobs", o.jobs,
                     "scenarios run at once, each on its own simulated board (default: one per "
                     "core of the host); the results are the same. Scenarios that keep their flash "
                     "in one file need -j 1, which runs them in the order given")
        ->check(CLI::Range(1, 1024));
    testCmd
        ->add_option("--image", o.scenarioImage,
                     "run FILE (ELF) in every scenario in place of the image: it names, which it "
                     "may then leave out: the image a build made, wherever the build is")
        ->check(CLI::ExistingFile);
    testCmd->add_option("--junit", o.junitFile,
                        "write the results to FILE as JUnit XML: a testsuite per scenario, a "
                        "testcase per step");
    testCmd
        ->add_option("--waveforms", o.waveformDir,
                     "the directory for the VCD of a failed scenario, NAME.vcd after the "
                     "scenario file")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    testCmd->add_option("--coverage", o.coverageFile,
                        "write the lines, branches and functions all the scenarios executed to "
                        "FILE in lcov's tracefile format (.info), the counts added up as 'lcov "
                        "-a' adds the runs' files (runs without fast-forward)");
    testCmd->add_flag("--no-jit", o.noJit, "interpret every instruction in every scenario");
    testCmd->add_flag("--no-fast-forward", o.noFastForward,
                      "execute every iteration of waiting loops in every scenario");
    // No exclusions are needed on this --gdb: the options that rule it out on run (--trace-insn,
    // --profile, --measure, --coverage and --save-at) are not registered on serve.
    serveCmd
        ->add_option("--gdb", o.gdbPort,
                     "serve GDB on 127.0.0.1:PORT (0: any free port) for the board the page "
                     "shows: it starts halted at its first instruction; a debugger that "
                     "connects holds it (the page shows it halted and refuses Run, Step and "
                     "Reset), its continue runs it at the page's speed, and the page's Pause "
                     "halts it as Ctrl-C in GDB does. When the debugger leaves the board runs on")
        ->check(CLI::Range(0, 65535));
    serveCmd->add_option("--vcd", o.vcdFile,
                         "write a Value Change Dump of the pins and interrupts to FILE, as run's "
                         "--vcd does, from the start until Ctrl-C, in simulated time");
    // Svd's one value is kept outside Options. It is declared at this level because CLI11 writes
    // to it during the parse and svd(svdFile) reads it afterwards.
    std::string svdFile;
    CLI::App *svdCmd = app.add_subcommand(
        "svd", "Write the chip's registers as a CMSIS-SVD file (for a debugger's peripheral view, "
               "e.g. cortex-debug's svdFile) to FILE, or to stdout: every block the simulator "
               "models at its base address, with its interrupts and its registers' offsets, "
               "sizes, access and reset values (no bit fields). The build writes it to "
               "build/lpc810.svd.");
    svdCmd->add_option("file", svdFile, "the file to write");
    // LPC810_VERSION has to be a string literal, since the compiler joins it to the text before
    // it. The flag makes app.parse throw CallForVersion, which is handled below.
    app.set_version_flag("--version", "lpc810-sim " LPC810_VERSION);
    // Every usage error is one line and exit status 1, whatever the parser would say.
    try {
        // Conversions, checks, needs and excludes are all evaluated in this call; if it returns,
        // they hold and the members of o can be read. If it throws, o may be half filled, and each
        // catch clause returns without using it.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        // CallForHelp, CallForAllHelp and CallForVersion derive from CLI::ParseError, so their
        // clauses have to stand before the one for ParseError; after it, --help would end as a
        // usage error with status 1. app.exit prints the text that was asked for and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // The parser's message can quote words from the command line, so escape keeps a newline in
        // them from splitting the line. parsed() is already true for a subcommand whose name was
        // read before the error, which picks the matching --help; run is named when none was read,
        // for example after a misspelt subcommand.
        std::fprintf(stderr, "lpc810-sim: %s (lpc810-sim %s --help lists the options)\n",
                     lpc810cli::escape(e.what()).c_str(),
                     svdCmd->parsed()     ? "svd"
                     : serveCmd->parsed() ? "serve"
                     : testCmd->parsed()  ? "test"
                                          : "run");
        return kBadInput;
    }
    // Test and svd leave first because they register none of the journal options; the --record and
    // --replay steps below concern only run and serve.
    if (testCmd->parsed())
        return test(o);
    if (svdCmd->parsed())
        return svd(svdFile);
    if (!recordable(o))
        return kBadInput;
    std::optional<lpc810replay::Journal> replay;
    // Without --replay nothing is opened and replay stays nullopt. After the two returns above,
    // only run or serve can have been parsed, so the conditional finds the command whose options
    // openReplay has to look at. openReplay also changes o, putting the journal's board options
    // there.
    if (!o.replayFile.empty() && !(replay = openReplay(o, serveCmd->parsed() ? serveCmd : runCmd)))
        return kBadInput;
    // shapingArgs reads o after openReplay has changed it, so with --replay the arguments describe
    // the journal's board and not just what was typed. Calling it before the replay is opened
    // would lose those options.
    if (serveCmd->parsed())
        return serve(o, replay, shapingArgs(o));
    // These two can be set only after the parse, when count() is known, and only for run, which
    // owns both options. '--for 3s' gives a count of 1; without it the count is 0 and forGiven is
    // false. They must be set before the call to run, which receives them in o.
    o.forGiven = forOption->count() > 0;
    o.timeoutGiven = timeoutOption->count() > 0;
    return run(o, replay, shapingArgs(o));
}
