#include "board_options.h"
#include "board_setup.h"
#include "commands.h"
#include "junit.h"
#include "outputs.h"
#include "report.h"
#include "runner.h"
#include "scenario.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lpc810cli {

using lpc810sim::Image;

namespace {

// A scenario's options of `run`, checked as `run` checks them, with the test command's own
// --no-jit and --no-fast-forward on top; nullopt after a line on stderr.
std::optional<lpc810scenario::RunSetup> scenarioSetup(const lpc810scenario::Scenario &s,
                                                      const Options &test, Options &o) {
    CLI::App app;
    addBoardOptions(&app, o);
    std::vector<std::string> args = s.options;
    args.insert(args.begin(), s.image);
    std::reverse(args.begin(), args.end()); // as CLI11 takes a vector
    try {
        app.parse(args);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "lpc810-sim: %s: options: %s\n", s.file.c_str(),
                     escape(e.what()).c_str());
        return std::nullopt;
    }
    o.noJit = o.noJit || test.noJit;
    o.noFastForward = o.noFastForward || test.noFastForward;
    std::optional<BoardPlan> plan = checkBoard(o);
    if (!plan) {
        std::fprintf(stderr, "lpc810-sim: %s: in its options\n", s.file.c_str());
        return std::nullopt;
    }
    lpc810scenario::RunSetup setup;
    setup.baud = plan->baud;
    setup.frame = plan->frame;
    setup.build = [plan](lpc810sim::Simulator &sim, lpc810board::Clock &clock,
                         std::unique_ptr<lpc810board::Board> &parts) {
        return buildBoard(*plan, sim, clock, parts);
    };
    setup.schedule = [plan](lpc810sim::Simulator &sim, lpc810sim::Lpc810::TerminalPort &terminal) {
        schedule(*plan, sim, terminal);
    };
    return setup;
}

} // namespace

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
            std::fprintf(stderr, "lpc810-sim: %s\n", escape(e.what()).c_str());
            refuse(i, e.what());
            bad = true;
            continue;
        }
        Entry &e = entries[i];
        runs[i].outcome.steps.resize(runs[i].scenario.steps.size());
        if (!(e.setup = scenarioSetup(runs[i].scenario, t, e.options)))
            refuse(i, "its options cannot be used: " + runs[i].scenario.file);
        else if (!(e.image = readImage(runs[i].scenario.image)))
            refuse(i, "its image cannot be loaded: " + runs[i].scenario.image);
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
            std::fprintf(stderr, "lpc810-sim: %s\n", escape(o.problem).c_str());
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

} // namespace lpc810cli
