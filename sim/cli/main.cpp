// lpc810-sim: runs an LPC810 firmware image on the simulated chip, shows what a serial terminal
// on PIO0_4 receives and, on request, every pin change, every register access and a report.
#include "board_target.h"
#include "options.h"
#include "server.h"
#include "simulator.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using namespace lpc810sim;
using lpc810cli::PinDrive;

volatile std::sig_atomic_t interrupted = 0;

struct Options {
    std::string image;
    std::string duration;
    double baud = 115200;
    bool events = false;
    std::vector<std::string> eventPins;
    std::string traceFile;
    bool report = false;
    bool noFastForward = false;
    bool zeroWait = false;
    std::vector<std::string> drives;
    int gdbPort = -1;
};

// Why a run ended that is not the firmware's doing: exit status 0.
bool endedCleanly(const std::string &reason) {
    return reason == "duration" || reason == "interrupted" || reason == "killed by the debugger" ||
           reason == "debugger disconnected";
}

// Waits for GDB and serves it. An empty reason: the debugger detached and the run goes on.
std::string debug(Simulator &sim, gdb::Server &server, double until,
                  const std::function<void()> &slice) {
    gdb::BoardTarget target(sim, {until, slice, [] { return interrupted != 0; }});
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

// Serial bytes go straight to stdout; while pin changes are listed too, whole lines at a time.
class Console {
  public:
    explicit Console(bool lineWise) : lineWise_(lineWise) {}
    void byte(uint8_t b) {
        if (!lineWise_) {
            std::fputc(b, stdout);
            return;
        }
        line_ += char(b);
        if (b == '\n')
            flush();
    }
    // Whatever has arrived is shown; called after every slice of simulated time.
    void flush() {
        std::fwrite(line_.data(), 1, line_.size(), stdout);
        std::fflush(stdout);
        line_.clear();
    }

  private:
    bool lineWise_;
    std::string line_;
};

int run(const Options &o) {
    std::optional<double> until = Simulator::kForever;
    if (!o.duration.empty()) {
        until = lpc810cli::parseDuration(o.duration);
        if (!until) {
            std::fprintf(stderr, "lpc810-sim: --for %s: give a number with ms, s, min or h\n",
                         o.duration.c_str());
            return 1;
        }
    }
    std::vector<PinDrive> drives;
    for (const std::string &d : o.drives) {
        auto drive = lpc810cli::parseDrive(d);
        if (!drive) {
            std::fprintf(stderr, "lpc810-sim: --drive %s: expected PIO0_n=0|1|z@TIME\n", d.c_str());
            return 1;
        }
        drives.push_back(*drive);
    }
    uint32_t eventMask = o.eventPins.empty() ? 0x3F : 0;
    for (const std::string &p : o.eventPins) {
        auto pin = lpc810cli::parsePin(p);
        if (!pin) {
            std::fprintf(stderr, "lpc810-sim: --event-pins %s: expected PIO0_0 to PIO0_5\n",
                         p.c_str());
            return 1;
        }
        eventMask |= 1u << *pin;
    }

    Image image;
    try {
        image = loadImage(o.image);
    } catch (const ImageError &e) {
        std::fprintf(stderr, "lpc810-sim: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> trace(nullptr, std::fclose);
    if (!o.traceFile.empty()) {
        trace.reset(std::fopen(o.traceFile.c_str(), "w"));
        if (!trace) {
            std::fprintf(stderr, "lpc810-sim: cannot write %s\n", o.traceFile.c_str());
            return 1;
        }
    }

    std::unique_ptr<gdb::Server> server;
    if (o.gdbPort >= 0) {
        try {
            server = std::make_unique<gdb::Server>(uint16_t(o.gdbPort));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "lpc810-sim: --gdb: %s\n", e.what());
            return 1;
        }
        std::fprintf(stderr,
                     "lpc810-sim: GDB server on 127.0.0.1:%u, the chip held at its first "
                     "instruction until a debugger continues\n",
                     unsigned(server->port()));
    }

    Simulator sim(image);
    Lpc810 &chip = sim.chip();
    // Skipped loop iterations make no bus accesses, so a trace needs every one executed.
    sim.setFastForward(!o.noFastForward && o.traceFile.empty());
    sim.core().setZeroWait(o.zeroWait);
    chip.notes().setSink([](const std::string &text) {
        std::fprintf(stderr, "lpc810-sim: note: %s\n", text.c_str());
    });
    Console console(o.events);
    sim.attachTerminal(o.baud, Terminal::Hooks{[&](uint8_t b, double) { console.byte(b); },
                                               [](double s) {
                                                   std::fprintf(stderr,
                                                                "lpc810-sim: framing error at "
                                                                "%.9f s\n",
                                                                s);
                                               }});
    if (o.events)
        chip.pins().onChange([&](const PinChange &c) {
            if ((eventMask >> c.pin) & 1)
                std::printf("%.9f PIO0_%u %d\n", c.seconds, c.pin, int(c.level));
        });
    if (trace) {
        FILE *f = trace.get();
        chip.onMmio([f, &chip](const MmioAccess &a) {
            std::fprintf(f, "%.9f 0x%08X %-22s %c 0x%08X\n", a.seconds, a.address,
                         chip.registerName(a.address).c_str(), a.write ? 'W' : 'R', a.value);
        });
    }
    for (const PinDrive &d : drives)
        sim.drivePin(d.seconds, d.pin, d.level);

    // Ctrl-C (or a TERM from a supervisor) ends the run cleanly, report included.
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    auto wall = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    bool progress = isatty(STDERR_FILENO);
    double lastShown = 0;
    bool shown = false;
    // After each slice of simulated time: what arrived is shown, and on a terminal the progress.
    auto slice = [&] {
        std::fflush(stdout);
        double w = wall();
        if (progress && w > 3 && w - lastShown >= 0.5) {
            std::fprintf(stderr, "\r[simulated %.1f s, %.0fx real time]   ", sim.seconds(),
                         sim.seconds() / w);
            lastShown = w;
            shown = true;
        }
    };
    std::string exitReason = server ? debug(sim, *server, *until, slice) : "";
    while (exitReason.empty()) {
        double next = std::min(*until, sim.seconds() + 0.1);
        Simulator::Result result = sim.run(next);
        slice();
        if (result == Simulator::Result::Stopped)
            exitReason = *sim.exitReason();
        else if (next >= *until)
            exitReason = "duration";
        else if (interrupted)
            exitReason = "interrupted";
    }
    console.flush();
    if (shown)
        std::fprintf(stderr, "\r\033[K");
    if (o.report) {
        const armv6m::Core &core = sim.core();
        std::printf("instructions: %llu\n", (unsigned long long)core.instructions());
        std::printf("cycles: %llu\n", (unsigned long long)core.cycles());
        std::printf("simulated_seconds: %.9f\n", sim.seconds());
        std::printf("wall_seconds: %.3f\n", wall());
        std::printf("peak_stack_bytes: %u\n", sim.peakStackBytes());
        std::printf("handler_cycles: %llu\n", (unsigned long long)core.handlerCycles());
        std::printf("exit_reason: %s\n", exitReason.c_str());
    } else if (!endedCleanly(exitReason)) {
        std::fprintf(stderr, "lpc810-sim: firmware stopped: %s at %.9f s\n", exitReason.c_str(),
                     sim.seconds());
    }
    return endedCleanly(exitReason) ? 0 : 2;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Simulator of the LPC810 (Cortex-M0+, 4 KB flash, 1 KB SRAM) that runs firmware "
                 "images in simulated time, with a serial terminal on PIO0_4."};
    app.require_subcommand(1);
    Options o;
    CLI::App *runCmd = app.add_subcommand(
        "run", "Flash IMAGE.elf, reset the chip and run it. Serial output goes to stdout. Exit "
               "status: 0 when the time is up or on Ctrl-C (SIGINT or SIGTERM), 1 for bad "
               "input, 2 when the firmware locks up, loops in an exception handler, stops its "
               "clock or stays in reset.");
    runCmd->add_option("image", o.image, "firmware image (32-bit little-endian ARM ELF)")
        ->required();
    runCmd->add_option("--for", o.duration,
                       "simulated time to run, e.g. 500ms, 3s, 2min, 1h; without it the board "
                       "runs until Ctrl-C");
    runCmd->add_option("--baud", o.baud, "baud rate of the serial terminal on PIO0_4 (8N1)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    runCmd->add_flag("--events", o.events,
                     "print a line per pin change: simulated seconds, pin, new level");
    runCmd
        ->add_option("--event-pins", o.eventPins,
                     "with --events, list only this pin (e.g. PIO0_2); repeatable")
        ->allow_extra_args(false);
    runCmd->add_option("--trace-mmio", o.traceFile,
                       "write every peripheral register access to FILE: seconds, address, "
                       "register, R or W, value (runs without fast-forward, so that every "
                       "poll is in the file)");
    runCmd->add_flag("--report", o.report,
                     "end with key: value lines: instructions, cycles, simulated_seconds, "
                     "wall_seconds, peak_stack_bytes, handler_cycles, exit_reason");
    runCmd->add_flag("--no-fast-forward", o.noFastForward,
                     "execute every iteration of waiting loops instead of skipping them; "
                     "simulated results are the same, only slower");
    runCmd->add_flag("--zero-wait", o.zeroWait,
                     "the ideal core: flash without wait states whatever FLASHCFG says, for the "
                     "Cortex-M0+'s own cycle counts");
    runCmd
        ->add_option("--drive", o.drives,
                     "drive an input pin from outside: PIO0_n=LEVEL@TIME with LEVEL 0, 1 or z "
                     "(released, back to the pull-up), e.g. PIO0_1=0@1.5s; repeatable. PIO0_5 "
                     "is the RESET pin: low holds the chip in reset, high starts it again")
        ->allow_extra_args(false);
    runCmd
        ->add_option("--gdb", o.gdbPort,
                     "serve GDB on 127.0.0.1:PORT (0: any free port) and hold the chip at its "
                     "first instruction until a debugger connects and continues; time stands "
                     "still while the target is halted")
        ->check(CLI::Range(0, 65535));
    CLI11_PARSE(app, argc, argv);
    return run(o);
}
