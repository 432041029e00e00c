// lpc810-sim: runs an LPC810 firmware image on the simulated chip with a serial terminal on
// PIO0_4 and PIO0_0 whose other end is stdio, a pseudo-terminal or a TCP socket and, on request,
// shows every pin change, every register access and a report.
#include "board.h"
#include "board_clock.h"
#include "board_file.h"
#include "board_target.h"
#include "channel.h"
#include "coverage.h"
#include "expectations.h"
#include "insn_trace.h"
#include "junit.h"
#include "options.h"
#include "outputs.h"
#include "page_server.h"
#include "page_target.h"
#include "profile.h"
#include "progress.h"
#include "runner.h"
#include "scenario.h"
#include "semihosting.h"
#include "server.h"
#include "simulator.h"
#include "snapshots.h"
#include "stepper.h"
#include "svd.h"
#include "svg.h"
#include "symbols.h"
#include "vcd.h"
#include "voltage_series.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace lpc810sim;
using lpc810cli::PinDrive;
using lpc810cli::SavesAt;
using lpc810cli::Snapshots;

// Set by the signal handlers, read by the debugger's thread too.
std::atomic<int> interrupted = 0;

struct Options {
    std::string image;
    std::string duration;
    double baud = 115200;
    std::string frame = "8N1";
    std::string serial = "stdio";
    std::string serial1; // "": no terminal on USART1
    std::vector<std::string> sends;
    bool events = false;
    std::vector<std::string> eventPins;
    std::string traceFile, vcdFile, svgFile, insnFile, traceStart, traceStop, profileFile,
        coverageFile;
    std::vector<std::string> measured;
    bool report = false;
    bool noFastForward = false;
    bool noJit = false;
    bool zeroWait = false;
    double vdd = Net::kDefaultVdd;
    std::vector<std::string> drives;
    std::string boardFile, busTraceFile, flashFile;
    std::string loadFile;            // --load
    std::vector<std::string> saveAt; // --save-at: TIME FILE pairs
    int gdbPort = -1;
    int port = 8810; // serve's
    std::vector<std::string> expected, failTexts;
    std::string timeout;
    bool forGiven = false, timeoutGiven = false;
    bool semihosting = false;
    std::string commandLine;
    // test's
    std::vector<std::string> scenarios;
    unsigned jobs = 0; // 0: one per core
    std::string junitFile, waveformDir = ".";
};

// Exit statuses.
constexpr int kPassed = 0, kBadInput = 1, kFirmwareStopped = 2, kNotMet = 3;
// Without --for or --timeout, a run with --expect gives up after this long.
constexpr double kDefaultTimeout = 10;

// Why a run ended that is not the firmware's doing.
bool endedCleanly(const std::string &reason) {
    return reason == "duration" || reason == "interrupted" || reason == "killed by the debugger" ||
           reason == "debugger disconnected" || reason == "expected output seen" ||
           reason == "fail text seen" || reason == "timeout";
}

// One line per measured function: its calls and their cycles, entry to return, with and without
// the interrupts that hit them.
void printMeasured(const std::string &name, const Profile::Measured &m) {
    std::printf("measure: %s calls=%llu", lpc810cli::escape(name).c_str(),
                (unsigned long long)m.all.calls);
    for (auto [prefix, t] : {std::pair{"", &m.all}, std::pair{"uninterrupted_", &m.uninterrupted}})
        if (t->calls > 0)
            std::printf(" %smin=%llu %smean=%.1f %smax=%llu", prefix, (unsigned long long)t->min,
                        prefix, double(t->sum) / double(t->calls), prefix,
                        (unsigned long long)t->max);
    std::printf("\n");
}

// Waits for GDB and serves it. An empty reason: the debugger detached and the run goes on.
std::string debug(Simulator &sim, gdb::Server &server, const gdb::BoardTarget::Options &options,
                  const gdb::BoardTarget::Snapshots &snapshots) {
    gdb::BoardTarget target(sim, options, snapshots);
    switch (server.serve(target, [] { return interrupted != 0; })) {
    case gdb::Server::End::Detached:
        return "";
    case gdb::Server::End::Killed:
        return "killed by the debugger";
    case gdb::Server::End::Dropped:
        return "debugger disconnected";
    case gdb::Server::End::Ended:
        return target.endReason();
    case gdb::Server::End::Quit:
        break;
    }
    return "interrupted";
}

// The GDB server on `port`, its line on stderr; nullptr after one line that says why not.
std::unique_ptr<gdb::Server> openGdb(int port, const char *orElse) {
    try {
        auto server = std::make_unique<gdb::Server>(uint16_t(port));
        std::fprintf(stderr,
                     "lpc810-sim: GDB server on 127.0.0.1:%u, the chip held at its first "
                     "instruction until a debugger continues%s\n",
                     unsigned(server->port()), orElse);
        return server;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lpc810-sim: --gdb: %s\n", e.what());
        return nullptr;
    }
}

// The options `run` and `serve` share, checked: the serial line and what the outside does to
// the board at set times.
struct BoardInputs {
    FrameFormat frame;
    std::vector<lpc810cli::TimedText> sends;
    std::vector<PinDrive> drives;
    std::vector<std::vector<Simulator::VoltPoint>> series; // of the drives with a CSV file

    // What the terminal sends and the outside drives, at their times after `start`.
    void schedule(Simulator &sim, Lpc810::TerminalPort &terminal, double start = 0) const {
        for (const lpc810cli::TimedText &send : sends)
            for (char c : send.bytes)
                terminal.send(uint8_t(c), start + send.seconds);
        auto points = series.begin();
        for (const PinDrive &d : drives)
            if (d.level == PinDrive::kSeries) {
                std::vector<Simulator::VoltPoint> later = *points++;
                for (Simulator::VoltPoint &p : later)
                    p.seconds += start;
                sim.driveSeries(d.pin, later);
            } else if (d.level == PinDrive::kVolts)
                sim.driveVolts(start + d.seconds, d.pin, d.volts);
            else
                sim.drivePin(start + d.seconds, d.pin, d.level);
    }
};

// --flash FILE: the chip's flash from the file, or the file made from the image.
bool keepFlash(Simulator &sim, const Options &o) {
    if (o.flashFile.empty())
        return true;
    try {
        sim.keepFlashIn(o.flashFile);
        return true;
    } catch (const ImageError &e) {
        std::fprintf(stderr, "lpc810-sim: --flash %s\n", e.what());
        return false;
    }
}

// How the core runs and the board's supply, as the shared options ask.
void configure(Simulator &sim, const Options &o, bool fastForward) {
    sim.chip().pins().setVdd(o.vdd, sim.seconds());
    sim.setFastForward(fastForward && !o.noFastForward);
    if (o.noJit)
        sim.setTranslation(false);
    sim.core().setZeroWait(o.zeroWait);
}

std::optional<BoardInputs> checkInputs(const Options &o) {
    if (!(o.baud >= 1 && o.baud <= 10e6)) { // NaN too
        std::fprintf(stderr, "lpc810-sim: --baud %g: give a rate from 1 to 10000000\n", o.baud);
        return std::nullopt;
    }
    if (!(o.vdd >= 1.8 && o.vdd <= 3.6)) {
        std::fprintf(stderr, "lpc810-sim: --vdd %g: give a supply from 1.8 to 3.6 V\n", o.vdd);
        return std::nullopt;
    }
    BoardInputs inputs;
    for (const std::string &d : o.drives) {
        auto drive = lpc810cli::parseDrive(d);
        if (!drive) {
            std::fprintf(stderr,
                         "lpc810-sim: --drive %s: expected PIO0_n=LEVEL@TIME with LEVEL 0, 1, z "
                         "or a voltage from 0 to 5 V (1.25V, 800mV), or PIO0_n=FILE.csv\n",
                         lpc810cli::escape(d).c_str());
            return std::nullopt;
        }
        if (drive->level == PinDrive::kSeries) {
            std::vector<Simulator::VoltPoint> points;
            try {
                for (const lpc810cli::VoltagePoint &p : lpc810cli::readVoltageSeries(drive->series))
                    points.push_back({p.seconds, p.volts});
            } catch (const lpc810cli::SeriesError &e) {
                std::fprintf(stderr, "lpc810-sim: --drive %s: %s\n", lpc810cli::escape(d).c_str(),
                             lpc810cli::escape(e.what()).c_str());
                return std::nullopt;
            }
            inputs.series.push_back(std::move(points));
        }
        inputs.drives.push_back(*drive);
    }
    auto frame = lpc810cli::parseFrame(o.frame);
    if (!frame) {
        std::fprintf(stderr,
                     "lpc810-sim: --frame %s: expected data bits 7-9, parity N, E or O, "
                     "stop bits 1 or 2, e.g. 8N1\n",
                     o.frame.c_str());
        return std::nullopt;
    }
    for (const std::string &text : o.sends) {
        auto send = lpc810cli::parseSend(text);
        if (!send) {
            std::fprintf(stderr,
                         "lpc810-sim: --send %s: expected TEXT@TIME with the escapes \\n \\r "
                         "\\t \\\\ \\xNN\n",
                         text.c_str());
            return std::nullopt;
        }
        inputs.sends.push_back(*send);
    }
    inputs.frame = *frame;
    return inputs;
}

// The parts of the board file on the chip's pads; nullptr after one line on stderr.
std::unique_ptr<lpc810board::Board> loadBoard(const std::string &file, Lpc810 &chip,
                                              lpc810board::Clock &clock) {
    lpc810board::BoardWiring wiring{
        [&chip](const std::string &pin) -> lpc810board::Net & { return chip.pins().net(pin); },
        clock, [](const std::string &w) { std::fprintf(stderr, "lpc810-sim: %s\n", w.c_str()); },
        [&chip](const std::string &problem) { chip.notes().once(problem); }};
    try {
        return lpc810board::Board::load(file, wiring);
    } catch (const lpc810board::BoardError &e) {
        std::fprintf(stderr, "lpc810-sim: %s\n", lpc810cli::escape(e.what()).c_str());
        return nullptr;
    }
}

std::optional<Image> load(const std::string &path) {
    try {
        return loadImage(path);
    } catch (const ImageError &e) {
        std::fprintf(stderr, "lpc810-sim: %s\n", e.what());
        return std::nullopt;
    }
}

// What run's options ask for, checked before anything is opened: the end of the run, the serial
// texts it waits for, the lines and the pins whose changes it prints.
struct RunPlan {
    double until;
    bool timed = false; // `until` is the --timeout (or its default), not the --for
    std::vector<std::string> expected, failTexts;
    BoardInputs inputs;
    lpc810cli::SerialSpec serial;
    std::optional<lpc810cli::SerialSpec> serial1;
    uint32_t eventMask;
    SavesAt saves = {};
};

// nullopt after one line on stderr for the first bad option.
std::optional<RunPlan> checkRun(const Options &o) {
    std::optional<double> duration = Simulator::kForever;
    if (o.forGiven) {
        duration = lpc810cli::parseDuration(o.duration);
        if (!duration) {
            std::fprintf(stderr, "lpc810-sim: --for %s: give a number with us, ms, s, min or h\n",
                         o.duration.c_str());
            return std::nullopt;
        }
    }
    double until = *duration;
    bool timed = false;
    if (o.timeoutGiven || (!o.expected.empty() && !o.forGiven)) {
        std::optional<double> timeout = kDefaultTimeout;
        if (o.timeoutGiven && !(timeout = lpc810cli::parseDuration(o.timeout))) {
            std::fprintf(stderr,
                         "lpc810-sim: --timeout %s: give a number with us, ms, s, min or h\n",
                         o.timeout.c_str());
            return std::nullopt;
        }
        timed = *timeout < until;
        until = std::min(until, *timeout);
    }
    std::vector<std::string> expected, failTexts;
    for (auto [option, given, texts] : {std::tuple{"--expect", &o.expected, &expected},
                                        std::tuple{"--fail-text", &o.failTexts, &failTexts}}) {
        for (const std::string &t : *given) {
            auto text = lpc810cli::unescape(t);
            if (!text || text->empty()) {
                std::fprintf(stderr,
                             "lpc810-sim: %s %s: give a text, with \\n, \\r, \\t, \\\\ or "
                             "\\xNN for special characters\n",
                             option, t.c_str());
                return std::nullopt;
            }
            texts->push_back(*text);
        }
    }
    std::optional<BoardInputs> inputs = checkInputs(o);
    if (!inputs)
        return std::nullopt;
    auto serial = lpc810cli::parseSerial(o.serial);
    if (!serial) {
        std::fprintf(stderr, "lpc810-sim: --serial %s: expected stdio, pty or tcp:PORT[,wait]\n",
                     o.serial.c_str());
        return std::nullopt;
    }
    std::optional<lpc810cli::SerialSpec> serial1;
    if (!o.serial1.empty()) {
        serial1 = lpc810cli::parseSerial(o.serial1);
        if (!serial1 || (serial1->kind == lpc810cli::SerialSpec::Kind::Stdio &&
                         serial->kind == lpc810cli::SerialSpec::Kind::Stdio)) {
            std::fprintf(stderr,
                         "lpc810-sim: --serial1 %s: expected stdio (if --serial is not), pty "
                         "or tcp:PORT[,wait]\n",
                         o.serial1.c_str());
            return std::nullopt;
        }
    }
    uint32_t eventMask = o.eventPins.empty() ? 0x3F : 0;
    for (const std::string &p : o.eventPins) {
        auto pin = lpc810cli::parsePin(p);
        if (!pin) {
            std::fprintf(stderr, "lpc810-sim: --event-pins %s: expected PIO0_0 to PIO0_5\n",
                         p.c_str());
            return std::nullopt;
        }
        eventMask |= 1u << *pin;
    }
    RunPlan plan{until,   timed,    std::move(expected), std::move(failTexts), *inputs, *serial,
                 serial1, eventMask};
    if (!plan.saves.check(o.saveAt))
        return std::nullopt;
    return plan;
}

// The report of --report: what the run took, where its time went and why it ended.
void printReport(Simulator &sim, double wall, const std::string &exitReason) {
    const armv6m::Core &core = sim.core();
    std::printf("instructions: %llu\n", (unsigned long long)core.instructions());
    std::printf("cycles: %llu\n", (unsigned long long)sim.cycles());
    std::printf("simulated_seconds: %.9f\n", sim.seconds());
    std::printf("wall_seconds: %.3f\n", wall);
    std::printf("peak_stack_bytes: %u\n", sim.peakStackBytes());
    std::printf("handler_cycles: %llu\n", (unsigned long long)core.handlerCycles());
    const lpc810sim::PowerModes &power = sim.chip().power();
    for (int m = 0; m < lpc810sim::PowerModes::kModes; ++m)
        std::printf("%s_seconds: %.9f\n", lpc810sim::PowerModes::kNames[m],
                    power.spent(lpc810sim::PowerModes::Mode(m), sim.seconds()));
    std::printf("exit_reason: %s\n", lpc810cli::escape(exitReason).c_str());
}

// The run's exit status from how it ended and what it expected, with the line that says why.
int verdict(const Simulator &sim, const Expectations &expectations, const std::string &exitReason) {
    if (!endedCleanly(exitReason)) {
        std::fprintf(stderr, "lpc810-sim: firmware stopped: %s at %.9f s\n",
                     lpc810cli::escape(exitReason).c_str(), sim.seconds());
        return kFirmwareStopped;
    }
    switch (expectations.outcome()) {
    case Expectations::Outcome::Met:
        return kPassed;
    case Expectations::Outcome::Failed:
        std::fprintf(stderr, "lpc810-sim: failed: \"%s\" appeared at %.9f s\n",
                     lpc810cli::escape(expectations.failure()).c_str(), sim.seconds());
        break;
    case Expectations::Outcome::Pending:
        std::fprintf(stderr, "lpc810-sim: failed: \"%s\" not seen in %.9f s (%s)\n",
                     lpc810cli::escape(expectations.missing()).c_str(), sim.seconds(),
                     exitReason.c_str());
        break;
    }
    return kNotMet;
}

// The host's end of a serial line as `line` asks, its place named on stderr; with `wait`, once a
// client is on it. nullptr after one line on stderr.
std::unique_ptr<lpc810serial::Channel> openChannel(const lpc810cli::SerialSpec &line,
                                                   const char *option, const std::string &text,
                                                   bool events) {
    std::unique_ptr<lpc810serial::Channel> c;
    try {
        switch (line.kind) {
        case lpc810cli::SerialSpec::Kind::Stdio:
            c = lpc810serial::openStdio(events);
            break;
        case lpc810cli::SerialSpec::Kind::Pty:
            c = lpc810serial::openPty();
            break;
        case lpc810cli::SerialSpec::Kind::Tcp:
            c = lpc810serial::openTcp(line.port);
            break;
        }
    } catch (const lpc810serial::ChannelError &e) {
        std::fprintf(stderr, "lpc810-sim: %s %s: %s\n", option, text.c_str(), e.what());
        return nullptr;
    }
    if (!c->where().empty())
        std::fprintf(stderr, "lpc810-sim: %s line on %s\n", option + 2, c->where().c_str());
    if (line.wait) {
        std::fprintf(stderr, "lpc810-sim: the run starts once a client is on the %s line\n",
                     option + 2);
        while (!interrupted && !c->awaitPeer(0.1)) {
        }
    }
    return c;
}

int run(const Options &o) {
    std::optional<RunPlan> plan = checkRun(o);
    if (!plan)
        return kBadInput;
    double until = plan->until;
    Expectations expectations(plan->expected, plan->failTexts);
    BoardInputs *inputs = &plan->inputs;
    const lpc810cli::SerialSpec *serial = &plan->serial;
    const std::optional<lpc810cli::SerialSpec> &serial1 = plan->serial1;
    const uint32_t eventMask = plan->eventMask;
    std::optional<Image> loaded = load(o.image);
    if (!loaded)
        return kBadInput;
    const Image &image = *loaded;
    Snapshots snapshots(image, o.boardFile, serial1 ? 2 : 1);
    if (!snapshots.read(o.loadFile))
        return kBadInput;
    lpc810cli::Outputs outputs;
    std::optional<uint32_t> traceStart, traceStop;
    for (auto [option, text, address] : {std::tuple{"--trace-start", &o.traceStart, &traceStart},
                                         std::tuple{"--trace-stop", &o.traceStop, &traceStop}}) {
        if (text->empty())
            continue;
        if (!(*address = parseCodeAddress(image, *text))) {
            std::fprintf(stderr, "lpc810-sim: %s %s: %s\n", option,
                         lpc810cli::escape(*text).c_str(),
                         codeAddressProblem(image, *text).c_str());
            return kBadInput;
        }
    }
    std::vector<uint32_t> measured;
    for (const std::string &name : o.measured) {
        std::optional<uint32_t> address = parseCodeAddress(image, name);
        if (!address) {
            std::fprintf(stderr, "lpc810-sim: --measure %s: %s\n", lpc810cli::escape(name).c_str(),
                         codeAddressProblem(image, name).c_str());
            return kBadInput;
        }
        measured.push_back(*address);
    }
    FILE *trace = nullptr, *vcdFile = nullptr, *svgFile = nullptr, *insnFile = nullptr,
         *profileFile = nullptr, *busTrace = nullptr, *coverageFile = nullptr;
    for (auto [option, path, file] :
         {std::tuple{"--trace-mmio", &o.traceFile, &trace},
          std::tuple{"--trace-bus", &o.busTraceFile, &busTrace},
          std::tuple{"--vcd", &o.vcdFile, &vcdFile}, std::tuple{"--svg", &o.svgFile, &svgFile},
          std::tuple{"--trace-insn", &o.insnFile, &insnFile},
          std::tuple{"--profile", &o.profileFile, &profileFile},
          std::tuple{"--coverage", &o.coverageFile, &coverageFile}})
        if (!path->empty() && !(*file = outputs.open(option, *path, o.image)))
            return kBadInput;

    Simulator sim(image);
    if (!keepFlash(sim, o))
        return kBadInput;
    Lpc810 &chip = sim.chip();
    BoardClock boardClock(chip);
    std::unique_ptr<lpc810board::Board> board;
    if (!o.boardFile.empty() && !(board = loadBoard(o.boardFile, chip, boardClock)))
        return kBadInput;
    sim.attachState(boardState(boardClock, board.get()));
    if (busTrace)
        board->traceBuses([busTrace](double seconds, const std::string &text) {
            std::fprintf(busTrace, "%.9f %s\n", seconds, text.c_str());
        });

    // Ctrl-C, or a TERM or HUP from a supervisor or a closed terminal, ends the run cleanly,
    // report included, from before the lines that tell a user or a script the run is there.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { interrupted = 1; });
    // A closed pipe on stdout is output that cannot be written, not a death by SIGPIPE: the run
    // ends at the next slice and says so (see `slice`).
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<gdb::Server> server;
    if (o.gdbPort >= 0 && !(server = openGdb(o.gdbPort, "")))
        return kBadInput;

    std::unique_ptr<lpc810serial::Channel> channel =
        openChannel(*serial, "--serial", o.serial, o.events);
    if (!channel)
        return kBadInput;
    std::unique_ptr<lpc810serial::Channel> channel1;
    if (serial1 && !(channel1 = openChannel(*serial1, "--serial1", o.serial1, o.events)))
        return kBadInput;

    // Skipped loop iterations make no bus accesses, so a trace needs every one executed.
    configure(sim, o, o.traceFile.empty());
    lpc810cli::Progress progress(isatty(STDERR_FILENO));
    chip.notes().setSink([&progress](const std::string &text) {
        progress.clear();
        std::fprintf(stderr, "lpc810-sim: note: %s\n", lpc810cli::escape(text).c_str());
    });
    std::unique_ptr<TimingPicture> picture;
    bool midLine = false; // the last byte of the serial output did not end a line
    Lpc810::TerminalPort &terminal =
        sim.attachTerminal(o.baud, inputs->frame,
                           Terminal::Hooks{[&](uint8_t b, double seconds) {
                                               if (picture)
                                                   picture->received(b, seconds);
                                               channel->send(b);
                                               midLine = b != '\n';
                                               if (expectations.feed(b))
                                                   sim.halt();
                                           },
                                           [&progress](Terminal::Error error, double s) {
                                               progress.clear();
                                               std::fprintf(stderr, "lpc810-sim: %s at %.9f s\n",
                                                            Terminal::name(error), s);
                                           }});
    // USART1's terminal, on the pads the switch matrix gives U1_TXD and U1_RXD.
    Lpc810::TerminalPort *terminal1 = nullptr;
    if (channel1)
        terminal1 = &chip.attachTerminal(
            PinFunction::U1Txd, PinFunction::U1Rxd, o.baud, inputs->frame,
            Terminal::Hooks{[&](uint8_t b, double) { channel1->send(b); },
                            [&progress](Terminal::Error, double s) {
                                progress.clear();
                                std::fprintf(stderr, "lpc810-sim: USART1 line error at %.9f s\n",
                                             s);
                            }});
    if (!snapshots.restore(sim))
        return kBadInput;
    until += snapshots.start();
    plan->saves.countFrom(snapshots.start());
    inputs->schedule(sim, terminal, snapshots.start());
    if (svgFile)
        picture = std::make_unique<TimingPicture>(sim, o.baud, inputs->frame);
    if (o.events)
        chip.pins().onChange([&](const PinChange &c) {
            if ((eventMask >> c.pin) & 1)
                std::printf("%.9f PIO0_%u %d\n", c.seconds, c.pin, int(c.level));
        });
    // The firmware's console through the debugger, and its exit status as the run's.
    std::unique_ptr<Semihosting> semihosting;
    if (o.semihosting)
        semihosting = std::make_unique<Semihosting>(
            sim.core(), Semihosting::Host{
                            [&progress](const std::string &bytes, bool error) {
                                progress.clear();
                                std::fwrite(bytes.data(), 1, bytes.size(), error ? stderr : stdout);
                            },
                            [&chip] { return chip.seconds(); }, [&sim] { sim.halt(); },
                            [&chip](const std::string &text) { chip.notes().once(text); },
                            o.commandLine.empty() ? o.image : o.commandLine});
    auto exited = [&semihosting]() -> std::optional<int> {
        return semihosting ? semihosting->exitStatus() : std::nullopt;
    };
    std::unique_ptr<VcdWriter> vcd;
    if (vcdFile)
        vcd = std::make_unique<VcdWriter>(sim, vcdFile);
    CodeSymbols symbols(image);
    if (trace) {
        FILE *f = trace;
        // During a bus access PC holds the address of the instruction making it.
        chip.onMmio([f, &chip, &sim, &symbols](const MmioAccess &a) {
            uint32_t pc = sim.core().reg(15);
            std::fprintf(f, "%.9f 0x%08X %-22s %c 0x%08X 0x%08X %s\n", a.seconds, a.address,
                         chip.registerName(a.address).c_str(), a.write ? 'W' : 'R', a.value, pc,
                         symbols.where(pc).c_str());
        });
    }
    // Traces and profiles see the core one instruction at a time.
    std::unique_ptr<Stepper> stepper;
    std::unique_ptr<InsnTrace> insnTrace;
    std::unique_ptr<Profile> profile;
    std::unique_ptr<Coverage> coverage;
    if (insnFile || profileFile || !measured.empty() || coverageFile)
        stepper = std::make_unique<Stepper>(sim);
    if (coverageFile) {
        try {
            coverage = std::make_unique<Coverage>(o.image, image);
        } catch (const CoverageError &e) {
            std::fprintf(stderr, "lpc810-sim: --coverage: %s\n", e.what());
            return kBadInput;
        }
        stepper->add(*coverage);
    }
    if (insnFile) {
        insnTrace = std::make_unique<InsnTrace>(image, insnFile, traceStart, traceStop);
        stepper->add(*insnTrace);
    }
    if (profileFile || !measured.empty()) {
        profile = std::make_unique<Profile>(image);
        for (uint32_t address : measured)
            profile->measure(address);
        stepper->add(*profile);
    }

    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    auto wall = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    // A serial line's other end may still send: its terminal moves the pad it drives.
    auto outside = [&] {
        Simulator::Outside o;
        if (channel->mayReceive())
            o.terminals.push_back(&terminal);
        if (channel1 && channel1->mayReceive())
            o.terminals.push_back(terminal1);
        return o;
    };
    // After each slice of simulated time: what came in on the serial line goes out to the chip,
    // what the chip sent is shown, and on a terminal the progress.
    auto slice = [&] {
        for (char c : channel->receive(terminal.room()))
            terminal.send(uint8_t(c), sim.seconds());
        if (channel1)
            for (char c : channel1->receive(terminal1->room()))
                terminal1->send(uint8_t(c), sim.seconds());
        sim.expectInput(outside());
        channel->flush();
        if (channel1)
            channel1->flush();
        if (std::ferror(stdout))
            interrupted = 1;
        progress.update(sim.seconds(), wall());
    };
    sim.expectInput(outside());
    gdb::BoardTarget::Options debugging{until, slice, [] { return interrupted != 0; }, exited};
    std::string exitReason = server ? debug(sim, *server, debugging, snapshots.commands(sim)) : "";
    // While someone may still send, simulated time keeps to wall-clock time; the wait is on the
    // first live line, the other is read at least every 10 ms.
    auto live = [&]() -> lpc810serial::Channel * {
        if (channel->live())
            return channel.get();
        return channel1 && channel1->live() ? channel1.get() : nullptr;
    };
    // A line whose terminal has no room takes nothing until simulated time moves on.
    auto full = [&](lpc810serial::Channel *c) {
        return (c == channel.get() ? terminal : *terminal1).room() == 0;
    };
    while (exitReason.empty()) {
        double next = std::min(until, sim.seconds() + (live() ? 0.01 : 0.1));
        next = plan->saves.sliceEnd(next);
        Simulator::Result result = stepper ? stepper->run(next) : sim.run(next);
        if (result == Simulator::Result::Reached)
            plan->saves.reached(sim, snapshots, next);
        slice();
        while (live() && sim.seconds() > wall() && !interrupted) {
            double ahead = std::min(sim.seconds() - wall(), 0.01);
            if (full(live()))
                usleep(useconds_t(ahead * 1e6));
            else if (live()->wait(ahead))
                slice(); // what came in goes out at the present simulated time
        }
        if (result == Simulator::Result::Stopped)
            exitReason = *sim.exitReason();
        else if (result == Simulator::Result::Halted && exited())
            exitReason = "semihosting exit";
        else if (result == Simulator::Result::Halted)
            exitReason = expectations.outcome() == Expectations::Outcome::Met
                             ? "expected output seen"
                             : "fail text seen";
        else if (next >= until)
            exitReason = plan->timed ? "timeout" : "duration";
        else if (interrupted)
            exitReason = "interrupted";
    }
    channel->flush();
    progress.clear();
    // A --save-at that failed lets the run go on; its exit status is 1.
    bool saved = plan->saves.finish(sim.seconds());
    // The report's lines start on a line of their own after serial output that ends mid-line.
    if (o.report && midLine && serial->kind == lpc810cli::SerialSpec::Kind::Stdio)
        std::printf("\n");
    if (o.report)
        printReport(sim, wall(), exitReason);
    if (profile)
        for (size_t i = 0; i < o.measured.size(); ++i)
            printMeasured(o.measured[i], profile->measured()[i]);
    if (profileFile)
        profile->writeCollapsed(profileFile);
    if (coverage)
        coverage->write(coverageFile);
    // A full disk or a closed pipe must not pass for a good run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "lpc810-sim: cannot write the output: %s\n", std::strerror(errno));
        return kBadInput;
    }
    if (vcd)
        vcd->finish();
    if (board)
        board->finishTrace();
    if (insnTrace)
        insnTrace->finish();
    if (picture)
        picture->write(svgFile);
    if (!outputs.close())
        return kBadInput;
    if (!saved)
        return kBadInput;
    if (std::optional<int> status = exited())
        return *status;
    return verdict(sim, expectations, exitReason);
}

// The board in a browser: the chip runs in this process against the wall clock while pages
// follow it, until Ctrl-C.
int serve(const Options &o) {
    std::optional<BoardInputs> inputs = checkInputs(o);
    if (!inputs)
        return kBadInput;
    std::optional<Image> image = load(o.image);
    if (!image)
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
    lpc810cli::Outputs outputs;
    FILE *vcdFile = nullptr;
    if (!o.vcdFile.empty() && !(vcdFile = outputs.open("--vcd", o.vcdFile, o.image)))
        return kBadInput;
    std::unique_ptr<gdb::Server> debugger;
    if (o.gdbPort >= 0 && !(debugger = openGdb(o.gdbPort, " or the page runs it")))
        return kBadInput;
    Simulator sim(*image);
    if (!keepFlash(sim, o))
        return kBadInput;
    BoardClock boardClock(sim.chip());
    std::unique_ptr<lpc810board::Board> parts;
    if (!o.boardFile.empty() && !(parts = loadBoard(o.boardFile, sim.chip(), boardClock)))
        return kBadInput;
    sim.attachState(boardState(boardClock, parts.get()));
    std::optional<lpc810web::PartsView> partsView;
    if (parts)
        partsView.emplace(*parts, boardClock);
    configure(sim, o, true);
    std::string name = o.image.substr(o.image.find_last_of('/') + 1);
    lpc810web::Board board(
        sim, name, o.baud, inputs->frame,
        [](const std::string &line) {
            std::fprintf(stderr, "lpc810-sim: %s\n", lpc810cli::escape(line).c_str());
        },
        partsView ? &*partsView : nullptr);
    if (!snapshots.restore(sim))
        return kBadInput;
    board.restartViews();
    inputs->schedule(sim, board.terminal(), snapshots.start());
    std::unique_ptr<VcdWriter> vcd;
    if (vcdFile)
        vcd = std::make_unique<VcdWriter>(sim, vcdFile);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { interrupted = 1; });
    std::fprintf(stderr, "lpc810-sim: the board is on http://127.0.0.1:%u/ (Ctrl-C ends)\n",
                 unsigned(server->port()));
    auto quit = [] { return interrupted != 0; };
    std::thread debugging;
    if (debugger) {
        lpc810web::Command pause;
        pause.kind = lpc810web::Command::Kind::Pause;
        board.apply(pause, 0);
        debugging = std::thread([&] {
            lpc810web::serveDebuggers(board, *debugger, quit,
                                      snapshots.commands(sim, [&board] { board.restartViews(); }));
        });
    }
    server->serve(board, quit);
    if (debugging.joinable())
        debugging.join();
    if (vcd)
        vcd->finish();
    return outputs.close() ? kPassed : kBadInput;
}

// The chip's register description, to `file` or stdout.
int svd(const std::string &file) {
    std::string text = svdDocument(Lpc810(), LPC810_VERSION);
    FILE *out = file.empty() ? stdout : std::fopen(file.c_str(), "w");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != nullptr && std::fflush(out) != 0)
        written = false;
    if (out != nullptr && out != stdout && std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "lpc810-sim: cannot write %s: %s\n",
                     file.empty() ? "the output" : file.c_str(), std::strerror(errno));
        return kBadInput;
    }
    return kPassed;
}

} // namespace

// The image and the options `run` and `serve` share.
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
    cmd->add_option("--load", o.loadFile,
                    "start from the board saved in FILE (by --save-at or GDB's 'monitor save') "
                    "instead of from reset, its time and everything on it as they were; every "
                    "time the other options give (--for, --send, --drive...) counts from the "
                    "time it was saved at. It must be of the same image, board file and "
                    "terminals (--serial1)");
    cmd->add_option("--flash", o.flashFile,
                    "keep the chip's whole flash (4096 bytes) in FILE across runs: made from "
                    "the image when it does not exist, else the flash is FILE's and the image "
                    "gives only its symbols; every write to flash (IAP, ISP, a debugger's load) "
                    "lands in it");
    cmd->add_option(
        "--board", o.boardFile,
        "the parts wired to the chip, from a YAML board file: a list of parts, each with its "
        "type (" +
            lpc810board::Board::knownTypes() +
            "), an optional name, its pins (e.g. {sda: PIO0_2, scl: PIO0_3}) and settings, and "
            "the board's pull-ups (pull-ups: [PIO0_2, PIO0_3], 4.7 kOhm to VDD); docs/board.md "
            "describes each part");
}

namespace {

// A scenario's options of `run`, checked as `run` checks them, with the test command's own
// --no-jit and --no-fast-forward on top; nullopt after a line on stderr.
std::optional<lpc810scenario::RunSetup> scenarioSetup(const lpc810scenario::Scenario &s,
                                                      const Image &image, const Options &test,
                                                      Options &o) {
    CLI::App app;
    addBoardOptions(&app, o);
    std::vector<std::string> args = s.options;
    args.insert(args.begin(), s.image);
    std::reverse(args.begin(), args.end()); // as CLI11 takes a vector
    try {
        app.parse(args);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "lpc810-sim: %s: options: %s\n", s.file.c_str(),
                     lpc810cli::escape(e.what()).c_str());
        return std::nullopt;
    }
    o.noJit = o.noJit || test.noJit;
    o.noFastForward = o.noFastForward || test.noFastForward;
    std::optional<BoardInputs> inputs = checkInputs(o);
    if (!inputs) {
        std::fprintf(stderr, "lpc810-sim: %s: in its options\n", s.file.c_str());
        return std::nullopt;
    }
    lpc810scenario::RunSetup setup;
    setup.baud = o.baud;
    setup.frame = inputs->frame;
    setup.configure = [&o](Simulator &sim) { configure(sim, o, true); };
    // A scenario's board has both terminals.
    Snapshots snapshots(image, o.boardFile, 2);
    if (!snapshots.read(o.loadFile)) {
        std::fprintf(stderr, "lpc810-sim: %s: in its options\n", s.file.c_str());
        return std::nullopt;
    }
    setup.restore = snapshots.restorer();
    setup.schedule = [inputs, start = snapshots.start()](Simulator &sim,
                                                         Lpc810::TerminalPort &terminal) {
        inputs->schedule(sim, terminal, start);
    };
    if (!o.boardFile.empty())
        setup.board = [file = o.boardFile](Lpc810 &chip, lpc810board::Clock &clock) {
            return loadBoard(file, chip, clock);
        };
    return setup;
}

// Every scenario checked first, then run on `jobs` threads; each one's lines printed in the
// order given as soon as it and those before it are done.
int test(const Options &t) {
    struct Entry {
        Options options;
        std::optional<lpc810scenario::RunSetup> setup;
        std::optional<Image> image;
    };
    std::vector<lpc810scenario::Ran> runs(t.scenarios.size());
    std::vector<Entry> entries(t.scenarios.size());
    lpc810cli::Outputs outputs;
    FILE *junit = nullptr;
    if (!t.junitFile.empty() && !(junit = outputs.open("--junit", t.junitFile, "")))
        return kBadInput;
    // A scenario that cannot run is an error in the JUnit file, and none runs.
    auto refuse = [&runs](size_t i, const std::string &problem) {
        runs[i].outcome.status = kBadInput;
        runs[i].outcome.problem = problem;
    };
    bool bad = false;
    for (size_t i = 0; i < t.scenarios.size(); ++i) {
        runs[i].file = t.scenarios[i];
        try {
            runs[i].scenario = lpc810scenario::loadScenario(t.scenarios[i]);
        } catch (const lpc810scenario::ScenarioError &e) {
            std::fprintf(stderr, "lpc810-sim: %s\n", lpc810cli::escape(e.what()).c_str());
            refuse(i, e.what());
            bad = true;
            continue;
        }
        Entry &e = entries[i];
        runs[i].outcome.steps.resize(runs[i].scenario.steps.size());
        if (!(e.image = load(runs[i].scenario.image)))
            refuse(i, "its image cannot be loaded: " + runs[i].scenario.image);
        else if (!(e.setup = scenarioSetup(runs[i].scenario, *e.image, t, e.options)))
            refuse(i, "its options cannot be used: " + runs[i].scenario.file);
        bad = bad || runs[i].outcome.status == kBadInput;
    }
    if (bad) {
        for (lpc810scenario::Ran &r : runs)
            if (r.outcome.status != kBadInput)
                r.outcome.problem = "not run: another scenario cannot run";
        if (junit)
            lpc810scenario::writeJunit(junit, runs);
        outputs.close();
        return kBadInput;
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> done(runs.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i; (i = next++) < runs.size();) {
            std::string waveform = t.waveformDir + "/" + runs[i].scenario.name + ".vcd";
            lpc810scenario::Outcome outcome = lpc810scenario::runScenario(
                runs[i].scenario, *entries[i].image, *entries[i].setup, waveform);
            std::lock_guard lock(mutex);
            runs[i].outcome = std::move(outcome);
            done[i] = true;
            finished.notify_all();
        }
    };
    unsigned jobs = t.jobs ? t.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min<size_t>(jobs, runs.size()); ++j)
        workers.emplace_back(work);
    int status = kPassed;
    for (size_t i = 0; i < runs.size(); ++i) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done[i]; });
        const lpc810scenario::Outcome &o = runs[i].outcome;
        std::fputs(o.log.c_str(), stdout);
        std::fflush(stdout);
        if (o.status == kBadInput)
            std::fprintf(stderr, "lpc810-sim: %s\n", lpc810cli::escape(o.problem).c_str());
        // Bad input before a stopped firmware before a step not met.
        if (o.status != kPassed && (status == kPassed || o.status < status))
            status = o.status;
    }
    for (std::thread &w : workers)
        w.join();
    if (junit)
        lpc810scenario::writeJunit(junit, runs);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !outputs.close())
        return kBadInput;
    return status;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Simulator of the LPC810 (Cortex-M0+, 4 KB flash, 1 KB SRAM) that runs firmware "
                 "images in simulated time, with a serial terminal on PIO0_4 and PIO0_0."};
    app.require_subcommand(1);
    Options o;
    CLI::App *runCmd = app.add_subcommand(
        "run", "Flash IMAGE.elf, reset the chip and run it. Serial output goes to stdout unless "
               "--serial says otherwise. Exit "
               "status: 0 when the time is up, the expected output has appeared or on Ctrl-C "
               "(SIGINT or SIGTERM); 1 for bad input or usage; 2 when the firmware locks up, "
               "loops in an exception handler, stops its clock, stays in reset or sleeps with "
               "nothing to wake it; 3 when an expectation is not met (a fail text, the "
               "timeout, or the run ending first).");
    addBoardOptions(runCmd, o);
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
    CLI::Option *saveAtOption =
        runCmd
            ->add_option("--save-at", o.saveAt,
                         "save the whole board to FILE when simulated time reaches TIME (e.g. "
                         "30s, counted as --for counts), for --load; the run goes on. "
                         "Repeatable")
            ->type_size(2)
            ->type_name("TIME FILE")
            ->allow_extra_args(false);
    CLI::Option *gdbOption =
        runCmd
            ->add_option("--gdb", o.gdbPort,
                         "serve GDB on 127.0.0.1:PORT (0: any free port) and hold the chip at its "
                         "first instruction until a debugger connects and continues; time stands "
                         "still while the target is halted")
            ->check(CLI::Range(0, 65535));
    // Under GDB the debugger runs the core, not the stepper nor the run loop that saves.
    for (CLI::Option *stepped : {insn, profileOption, measure, coverageOption, saveAtOption})
        stepped->excludes(gdbOption);
    CLI::App *serveCmd = app.add_subcommand(
        "serve", "Flash IMAGE.elf and show the board in a browser: the page at "
                 "http://127.0.0.1:PORT/ draws the pins, LEDs and buttons, the board file's "
                 "parts (their LEDs, buttons, a sensor's temperature to set), the serial "
                 "terminal and a waveform of the pins, while the chip runs here at real time (a "
                 "speed, pause, step and reset on the page). Listens on 127.0.0.1 only; runs "
                 "until Ctrl-C (exit 0); 1 for bad input or usage.");
    addBoardOptions(serveCmd, o);
    serveCmd->add_option("--port", o.port, "the page's TCP port on 127.0.0.1 (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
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
                     "core of the host); the results are the same")
        ->check(CLI::Range(1, 1024));
    testCmd->add_option("--junit", o.junitFile,
                        "write the results to FILE as JUnit XML: a testsuite per scenario, a "
                        "testcase per step");
    testCmd
        ->add_option("--waveforms", o.waveformDir,
                     "the directory for the VCD of a failed scenario, NAME.vcd after the "
                     "scenario file")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    testCmd->add_flag("--no-jit", o.noJit, "interpret every instruction in every scenario");
    testCmd->add_flag("--no-fast-forward", o.noFastForward,
                      "execute every iteration of waiting loops in every scenario");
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
    std::string svdFile;
    CLI::App *svdCmd = app.add_subcommand(
        "svd", "Write the chip's registers as a CMSIS-SVD file (for a debugger's peripheral view, "
               "e.g. cortex-debug's svdFile) to FILE, or to stdout: every block the simulator "
               "models at its base address, with its interrupts and its registers' offsets, "
               "sizes, access and reset values (no bit fields). The build writes it to "
               "build/lpc810.svd.");
    svdCmd->add_option("file", svdFile, "the file to write");
    app.set_version_flag("--version", "lpc810-sim " LPC810_VERSION);
    // Every usage error is one line and exit status 1, whatever the parser would say.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "lpc810-sim: %s (lpc810-sim %s --help lists the options)\n",
                     lpc810cli::escape(e.what()).c_str(),
                     svdCmd->parsed()     ? "svd"
                     : serveCmd->parsed() ? "serve"
                     : testCmd->parsed()  ? "test"
                                          : "run");
        return kBadInput;
    }
    if (serveCmd->parsed())
        return serve(o);
    if (testCmd->parsed())
        return test(o);
    if (svdCmd->parsed())
        return svd(svdFile);
    o.forGiven = forOption->count() > 0;
    o.timeoutGiven = timeoutOption->count() > 0;
    return run(o);
}
