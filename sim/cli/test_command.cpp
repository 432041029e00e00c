#include "board_clock.h"
#include "board_options.h"
#include "board_setup.h"
#include "commands.h"
#include "coverage.h"
#include "junit.h"
#include "outputs.h"
#include "report.h"
#include "runner.h"
#include "scenario.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace lpc810cli {

using lpc810sim::Image;

namespace {

// The options of a scenario as its command line, parsed as run parses them; nullopt after a line
// on stderr.
std::optional<Options> parseScenario(const lpc810scenario::Scenario &s) {
    Options o;
    if (!parseBoardOptions(s.image, s.options, o, s.file + ": options"))
        return std::nullopt;
    return o;
}

// A scenario ready to run: its board's options checked as run checks them, with the test
// command's own --no-jit and --no-fast-forward on top, its image loaded and its board built
// once, so that what run refuses before it starts stops every scenario before any starts.
struct Ready {
    lpc810scenario::RunSetup setup;
    std::optional<Image> image;
    std::string flashFile;
};

// Scenarios at once, each on a thread of its own.
unsigned jobsOf(const Options &t) {
    return t.jobs ? t.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// Of two scenarios that would run at once over one flash file, the later's problem after its
// line on stderr: each would write the file at its own times.
std::string sharedFlash(const Options &t, const std::vector<lpc810scenario::Ran> &runs,
                        const std::vector<Ready> &ready, size_t i) {
    std::error_code ec;
    for (size_t j = 0; j < i && jobsOf(t) > 1 && !ready[i].flashFile.empty(); ++j)
        if (std::filesystem::equivalent(ready[i].flashFile, ready[j].flashFile, ec)) {
            std::fprintf(stderr,
                         "lpc810-sim: %s: --flash %s: %s keeps its flash there too; give -j 1 "
                         "to run them one after the other\n",
                         runs[i].scenario.file.c_str(), ready[i].flashFile.c_str(),
                         runs[j].scenario.file.c_str());
            return "its flash file is also that of " + runs[j].scenario.file;
        }
    return "";
}

// "" when `ready` is filled in, else the problem for the scenario's result, after its line on
// stderr.
std::string prepare(const lpc810scenario::Scenario &s, const Options &test, Ready &ready) {
    std::optional<Options> o = parseScenario(s);
    if (o) {
        o->noJit = o->noJit || test.noJit;
        o->noFastForward = o->noFastForward || test.noFastForward;
    }
    std::optional<BoardPlan> plan = o ? checkBoard(*o) : std::nullopt;
    if (o && !plan)
        std::fprintf(stderr, "lpc810-sim: %s: in its options\n", s.file.c_str());
    if (!plan)
        return "its options cannot be used: " + s.file;
    if (!(ready.image = readImage(plan->image)))
        return "its image cannot be loaded: " + s.image;
    // A scenario's board has both terminals.
    Snapshots snapshots(*ready.image, plan->boardFile, 2);
    if (!snapshots.read(o->loadFile)) {
        std::fprintf(stderr, "lpc810-sim: %s: in its options\n", s.file.c_str());
        return "its options cannot be used: " + s.file;
    }
    ready.setup.restore = snapshots.restorer();
    lpc810sim::Simulator sim(*ready.image);
    lpc810sim::BoardClock clock(sim.chip());
    std::unique_ptr<lpc810board::Board> parts;
    if (std::string bad = buildBoard(*plan, sim, clock, parts); !bad.empty())
        return bad + " cannot be used: " + s.file;
    ready.flashFile = plan->flashFile;
    ready.setup.baud = plan->baud;
    ready.setup.frame = plan->frame;
    // Its warnings were said when it was built above.
    ready.setup.build = [plan](lpc810sim::Simulator &sim, lpc810board::Clock &clock,
                               std::unique_ptr<lpc810board::Board> &parts) {
        return buildBoard(*plan, sim, clock, parts, false);
    };
    ready.setup.schedule = [plan,
                            start = snapshots.start()](lpc810sim::Simulator &sim,
                                                       lpc810sim::Lpc810::TerminalPort &terminal) {
        schedule(*plan, sim, terminal, start);
    };
    return "";
}

// Every scenario loaded and prepared; false if any cannot run.
bool prepareAll(const Options &t, std::vector<lpc810scenario::Ran> &runs,
                std::vector<Ready> &ready) {
    bool bad = false;
    for (size_t i = 0; i < t.scenarios.size(); ++i) {
        runs[i].file = t.scenarios[i];
        std::string problem;
        try {
            runs[i].scenario = lpc810scenario::loadScenario(t.scenarios[i], t.scenarioImage);
            runs[i].outcome.steps.resize(runs[i].scenario.steps.size());
            problem = prepare(runs[i].scenario, t, ready[i]);
            if (problem.empty())
                problem = sharedFlash(t, runs, ready, i);
        } catch (const lpc810scenario::ScenarioError &e) {
            std::fprintf(stderr, "lpc810-sim: %s\n", escape(e.what()).c_str());
            problem = e.what();
        }
        // A scenario that cannot run is an error in the JUnit file, and none runs.
        if (!problem.empty()) {
            runs[i].outcome.status = kBadInput;
            runs[i].outcome.problem = problem;
            bad = true;
        }
    }
    if (bad)
        for (lpc810scenario::Ran &r : runs)
            if (r.outcome.status != kBadInput)
                r.outcome.problem = "not run: another scenario cannot run";
    return !bad;
}

// The scenarios on `jobs` threads, each one's lines printed in the order given as soon as it and
// those before it are done; the worst status.
int runAll(const Options &t, std::vector<lpc810scenario::Ran> &runs,
           const std::vector<Ready> &ready) {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> done(runs.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i; (i = next++) < runs.size();) {
            std::string waveform = t.waveformDir + "/" + runs[i].scenario.name + ".vcd";
            lpc810scenario::Outcome outcome = lpc810scenario::runScenario(
                runs[i].scenario, *ready[i].image, ready[i].setup, waveform);
            std::lock_guard lock(mutex);
            runs[i].outcome = std::move(outcome);
            done[i] = true;
            finished.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min<size_t>(jobsOf(t), runs.size()); ++j)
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
    return status;
}

// Coverage: each scenario counted on its own image, the records added up at the end; false
// after a line on stderr.
bool countAll(const std::vector<lpc810scenario::Ran> &runs, std::vector<Ready> &ready,
              std::vector<std::unique_ptr<lpc810sim::Coverage>> &coverage) {
    for (size_t i = 0; i < runs.size(); ++i) {
        try {
            coverage.push_back(
                std::make_unique<lpc810sim::Coverage>(runs[i].scenario.image, *ready[i].image));
        } catch (const lpc810sim::CoverageError &e) {
            std::fprintf(stderr, "lpc810-sim: --coverage: %s\n", e.what());
            return false;
        }
        ready[i].setup.build = [build = ready[i].setup.build, c = coverage.back().get()](
                                   lpc810sim::Simulator &sim, lpc810board::Clock &clock,
                                   std::unique_ptr<lpc810board::Board> &parts) {
            std::string bad = build(sim, clock, parts);
            if (bad.empty())
                c->count(sim);
            return bad;
        };
    }
    return true;
}

} // namespace

// Every scenario checked first, then run.
int test(const Options &t) {
    std::vector<lpc810scenario::Ran> runs(t.scenarios.size());
    std::vector<Ready> ready(t.scenarios.size());
    Outputs outputs;
    FILE *junit = nullptr, *coverageFile = nullptr;
    if (!t.junitFile.empty() && !(junit = outputs.open("--junit", t.junitFile, "")))
        return kBadInput;
    if (!t.coverageFile.empty() && !(coverageFile = outputs.open("--coverage", t.coverageFile, "")))
        return kBadInput;
    std::vector<std::unique_ptr<lpc810sim::Coverage>> coverage;
    bool prepared =
        prepareAll(t, runs, ready) && (!coverageFile || countAll(runs, ready, coverage));
    int status = prepared ? runAll(t, runs, ready) : kBadInput;
    if (junit)
        lpc810scenario::writeJunit(junit, runs);
    if (coverageFile) {
        lpc810sim::CoverageReport report;
        for (const std::unique_ptr<lpc810sim::Coverage> &c : coverage)
            report.add(c->report());
        report.write(coverageFile);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !outputs.close())
        return kBadInput;
    return status;
}

} // namespace lpc810cli
