// The same work on lpc810-sim and on QEMU: each workload's long and one-iteration images run by
// every variant of the simulator and by qemu-system-arm on the microbit, interleaved, for several
// rounds. A runner's rate is the instructions of the long run less those of the short one over the
// difference of their wall times, so that neither start-up counts. The instruction count is the
// simulator's report; QEMU runs the same code, so it executes the same instructions. Images the
// microbit cannot run (the demo) are run by the simulator's variants alone, for a simulated time.
// Every variant must count the same instructions and cycles and print the same serial output.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every program the bench starts goes through spawn, which times it and optionally captures its
// output. runSim and runQemu wrap spawn, end the bench through fail when a run goes wrong, and
// otherwise hand back the figures of one run. main subtracts the short run from the long one,
// appends the resulting rate to a Range for each workload and runner, and prints the ranges once
// all rounds are over. The simulator variants have to run before QEMU within a workload, because
// QEMU's rate is computed from their instruction count.
extern char **environ;

namespace {

struct Process {
    int status;     // as waitpid gives it; -1 when it could not start
    double seconds; // wall time from start to exit
    std::string output;
};

// Runs argv[0] (looked up in PATH) with standard input empty; its output and errors are kept
// when `keep` is set and discarded otherwise.
Process spawn(const std::vector<std::string> &args, bool keep) {
    // The pointers refer to the strings in `args`, which outlive the call, and the list has to end
    // with a null pointer for posix_spawnp.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (keep && pipe(out) != 0)
        return {-1, 0, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (keep) {
        // Standard output and standard error share one pipe, so a failure message can show both.
        // The child then closes its original pipe descriptors and keeps only the duplicates.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Process p{-1, 0, ""};
    if (keep) {
        // The parent must give up its own write end before reading: while it stays open, read
        // never reports end of file and the loop below would hang.
        close(out[1]);
        char buffer[4096];
        ssize_t n;
        // The pipe is drained before waitpid, since a child that fills it would block on writing
        // and never exit.
        while (error == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
            p.output.append(buffer, size_t(n));
        close(out[0]);
    }
    // posix_spawnp returns its error number directly. When it is not 0 there is no child, and the
    // short circuit skips the wait.
    if (error != 0 || waitpid(pid, &p.status, 0) != pid)
        return {-1, 0, ""};
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return p;
}

bool onPath(const std::string &program) {
    // The name is passed as $0 rather than pasted into the script, so the shell does not parse it
    // as code. If sh itself cannot start, the status is -1 and the answer is false.
    return spawn({"sh", "-c", "command -v \"$0\"", program}, false).status == 0;
}

// The value of a `key: value` line of the simulator's report.
std::optional<std::string> reported(const std::string &output, const std::string &key) {
    // The added newline lets a key on the very first line match like any other, while a key that
    // is merely the tail of a longer one does not. With rfind, the last such line wins.
    std::string text = "\n" + output;
    size_t at = text.rfind("\n" + key + ": ");
    if (at == std::string::npos)
        return std::nullopt;
    // Skips the newline, the key, the colon and the space: 9 characters for "cycles". If the value
    // ends the text without a newline, substr stops at the end.
    at += key.size() + 3;
    return text.substr(at, text.find('\n', at) - at);
}

// The serial output of a run: what comes before the report, without the simulator's notes.
std::string serialOutput(const std::string &output) {
    size_t end = ("\n" + output).find("\ninstructions: ");
    std::string text, line;
    for (size_t at = 0; at < std::min(end, output.size());) {
        size_t next = std::min(output.find('\n', at), output.size() - 1) + 1;
        line = output.substr(at, next - at);
        if (line.rfind("lpc810-sim: ", 0) != 0)
            text += line;
        at = next;
    }
    return text;
}

struct SimRun {
    uint64_t instructions, cycles;
    double seconds;
    std::string output;
};

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "same-work-bench: %s\n", what.c_str());
    std::exit(1);
}

// One run of lpc810-sim, which must end with the core asleep for ever, or run for `time` when
// that is given. The workloads print at 750000 baud, an image run for a time at the default.
SimRun runSim(const std::string &sim, const std::string &options, const std::string &image,
              const std::string &time) {
    std::vector<std::string> args{sim, "run", image, "--report"};
    if (time.empty()) {
        args.insert(args.end(), {"--baud", "750000"});
    } else {
        args.insert(args.end(), {"--for", time});
    }
    for (size_t at = 0; at < options.size();) {
        size_t end = std::min(options.find(' ', at), options.size());
        if (end > at)
            args.push_back(options.substr(at, end - at));
        at = end + 1;
    }
    Process p = spawn(args, true);
    auto instructions = reported(p.output, "instructions");
    auto cycles = reported(p.output, "cycles");
    std::string expected = time.empty() ? "asleep for ever" : "duration";
    if (p.status == -1 || reported(p.output, "exit_reason") != expected || !instructions || !cycles)
        fail(sim + (options.empty() ? "" : " " + options) + " on " + image + " did not end with " +
             expected + ":\n" + p.output);
    return {std::stoull(*instructions), std::stoull(*cycles), p.seconds, serialOutput(p.output)};
}

double runQemu(const std::string &qemu, const std::string &image) {
    // Semihosting lets the image end QEMU with an exit status of its own, which the check below
    // relies on.
    Process p = spawn({qemu, "-M", "microbit", "-semihosting-config", "enable=on,target=native",
                       "-nographic", "-monitor", "none", "-serial", "null", "-kernel", image},
                      false);
    if (p.status == -1 || !WIFEXITED(p.status) || WEXITSTATUS(p.status) != 0)
        fail(qemu + " on " + image + " did not exit with status 0");
    return p.seconds;
}

struct Range {
    std::vector<double> values;
    // "lowest-highest (median)" with `decimals` after the point.
    std::string text(int decimals = 0) const {
        // Sorting a copy keeps `values` in round order. At least one value is needed, for front
        // and back.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        char s[80];
        // The median is the element at size / 2: the third of five values, and also the third of
        // four, the upper of the middle pair.
        std::snprintf(s, sizeof s, "%.*f-%.*f (%.*f)", decimals, v.front(), decimals, v.back(),
                      decimals, v[v.size() / 2]);
        return s;
    }
};

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"The same workloads on lpc810-sim and QEMU's microbit, interleaved: million "
                 "instructions per second of each runner, net of start-up, and their ratio."};
    std::string sim, qemu = "qemu-system-arm", images;
    std::vector<std::string> variantOptions, workloads;
    unsigned rounds = 5;
    app.add_option("--sim", sim, "the lpc810-sim command")->required();
    app.add_option("--variant", variantOptions,
                   "NAME=OPTIONS: a column running `lpc810-sim run` with these options; "
                   "repeatable (default: one with none)");
    app.add_option("--qemu", qemu, "QEMU for Arm; skipped when it is not installed")
        ->capture_default_str();
    app.add_option("--rounds", rounds, "rounds, each runner once per workload in each")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    app.add_option("--images", images,
                   "directory of WORKLOAD-lpc810.elf, WORKLOAD-microbit.elf and their -short")
        ->required();
    app.add_option("workloads", workloads, "workload names")->required();
    std::vector<std::string> timedOptions;
    app.add_option("--timed", timedOptions,
                   "NAME=IMAGE@TIME: an LPC810 image run by the variants alone for TIME of "
                   "simulated time (--for), net of a run of 1ms; repeatable");
    CLI11_PARSE(app, argc, argv);

    std::vector<std::pair<std::string, std::string>> variants;
    for (const std::string &given : variantOptions) {
        size_t eq = given.find('=');
        if (eq == std::string::npos || eq == 0)
            fail("--variant " + given + ": expected NAME=OPTIONS");
        variants.emplace_back(given.substr(0, eq), given.substr(eq + 1));
    }
    if (variants.empty())
        variants.emplace_back("sim", "");
    // What each workload runs: its long and short images and, for a timed one, their times.
    struct Workload {
        std::string name, longImage, shortImage, longTime, shortTime;
        bool onQemu;
    };
    std::vector<Workload> all;
    for (const std::string &w : workloads)
        all.push_back({w, images + "/" + w + "-lpc810.elf", images + "/" + w + "-lpc810-short.elf",
                       "", "", true});
    for (const std::string &given : timedOptions) {
        size_t eq = given.find('='), atSign = given.rfind('@');
        if (eq == std::string::npos || eq == 0 || atSign == std::string::npos || atSign < eq)
            fail("--timed " + given + ": expected NAME=IMAGE@TIME");
        std::string image = given.substr(eq + 1, atSign - eq - 1);
        all.push_back({given.substr(0, eq), image, image, given.substr(atSign + 1), "1ms", false});
    }
    bool withQemu = onPath(qemu);
    if (!withQemu)
        std::printf("%s is not installed: the comparison runs without QEMU\n", qemu.c_str());

    // mips[workload][runner]; the runners are the variants, then QEMU. The ratios per round:
    // each variant to QEMU, and the first variant to the second.
    std::map<std::string, std::vector<Range>> mips;
    std::map<std::string, std::vector<Range>> ratios;
    std::map<std::string, Range> firstToSecond;
    std::map<std::string, uint64_t> work; // net instructions per workload
    for (unsigned round = 1; round <= rounds; ++round) {
        for (const Workload &w : all) {
            std::printf("round %u, %s: ", round, w.name.c_str());
            std::vector<Range> &m = mips[w.name];
            m.resize(variants.size() + 1);
            std::optional<SimRun> first, firstShort;
            for (size_t v = 0; v < variants.size(); ++v) {
                const std::string &options = variants[v].second;
                SimRun shortRun = runSim(sim, options, w.shortImage, w.shortTime);
                SimRun longRun = runSim(sim, options, w.longImage, w.longTime);
                SimRun net{longRun.instructions - shortRun.instructions,
                           longRun.cycles - shortRun.cycles, longRun.seconds - shortRun.seconds,
                           longRun.output};
                if (first &&
                    (net.instructions != first->instructions || net.cycles != first->cycles ||
                     net.output != first->output || shortRun.output != firstShort->output))
                    fail(w.name + ": " + variants[v].first + " counts " +
                         std::to_string(net.instructions) + " instructions and " +
                         std::to_string(net.cycles) + " cycles and prints \"" + net.output +
                         "\", " + variants[0].first + " " + std::to_string(first->instructions) +
                         " and " + std::to_string(first->cycles) + " and \"" + first->output +
                         "\"");
                if (!first) {
                    first = net;
                    firstShort = shortRun;
                }
                // A timed image is mostly waiting: its figure is the wall time of its long run.
                m[v].values.push_back(w.onQemu ? double(net.instructions) / net.seconds / 1e6
                                               : longRun.seconds * 1e3);
                std::printf("%s%s %.0f", v == 0 ? "" : ", ", variants[v].first.c_str(),
                            m[v].values.back());
            }
            work[w.name] = first->instructions;
            if (variants.size() > 1)
                firstToSecond[w.name].values.push_back(
                    w.onQemu ? m[0].values.back() / m[1].values.back()
                             : m[1].values.back() / m[0].values.back());
            if (withQemu && w.onQemu) {
                std::string microbit = images + "/" + w.name + "-microbit";
                double seconds =
                    runQemu(qemu, microbit + ".elf") - runQemu(qemu, microbit + "-short.elf");
                m.back().values.push_back(double(first->instructions) / seconds / 1e6);
                std::vector<Range> &r = ratios[w.name];
                r.resize(variants.size());
                for (size_t v = 0; v < variants.size(); ++v)
                    r[v].values.push_back(m[v].values.back() / m.back().values.back());
                std::printf(", qemu %.0f", m.back().values.back());
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    std::printf("million instructions per second (milliseconds of wall time for the timed "
                "images; speed-ups as x), %u rounds: lowest-highest (median)\n",
                rounds);
    for (const Workload &w : all) {
        std::printf("%s, %llu instructions%s:\n", w.name.c_str(), (unsigned long long)work[w.name],
                    w.onQemu ? "" : (" in " + w.longTime + ", milliseconds").c_str());
        const std::vector<Range> &m = mips[w.name];
        bool qemuRan = withQemu && w.onQemu;
        for (size_t v = 0; v < variants.size(); ++v) {
            std::printf("  %-21s %s", variants[v].first.c_str(), m[v].text().c_str());
            if (qemuRan)
                std::printf(", %s x qemu", ratios[w.name][v].text(2).c_str());
            if (v == 0 && variants.size() > 1)
                std::printf(", %s x %s", firstToSecond[w.name].text(2).c_str(),
                            variants[1].first.c_str());
            std::printf("\n");
        }
        if (qemuRan)
            std::printf("  %-21s %s\n", "qemu", m.back().text().c_str());
    }
    return 0;
}
