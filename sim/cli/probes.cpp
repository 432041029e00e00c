/*
 * Opens the output files first, hooks the watchers onto the simulator, and writes what they
 * gathered after the run. A file pointer left null by open doubles as the sign that its probe is
 * off, and the later methods test it instead of the options. The order is open, startPicture,
 * attach, the run, writeResults, finish. Some probes write as the run goes, while the profile, the
 * coverage and the picture are written only at the end.
 */
#include "probes.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace lpc810cli {

using namespace lpc810sim;

namespace {

// One line per measured function: its calls and their cycles, entry to return, with and without
// the interrupts that hit them.
void printMeasured(const std::string &name, const Profile::Measured &m) {
    std::printf("measure: %s calls=%llu", escape(name).c_str(), (unsigned long long)m.all.calls);
    // A function that was never called prints calls=0 and no times, which also keeps the mean from
    // dividing by zero. The uninterrupted figures are left out in the same way when an interrupt
    // hit each call.
    for (auto [prefix, t] : {std::pair{"", &m.all}, std::pair{"uninterrupted_", &m.uninterrupted}})
        if (t->calls > 0)
            std::printf(" %smin=%llu %smean=%.1f %smax=%llu", prefix, (unsigned long long)t->min,
                        prefix, double(t->sum) / double(t->calls), prefix,
                        (unsigned long long)t->max);
    std::printf("\n");
}

} // namespace

bool Probes::open(const Options &o) {
    // Each row ties an option to its path and to the member that receives the file. An empty path
    // leaves the member null, and the first file that fails to open ends the loop.
    for (auto [option, path, file] :
         {std::tuple{"--trace-mmio", &o.traceFile, &trace_},
          std::tuple{"--record", &o.recordFile, &record_},
          std::tuple{"--trace-bus", &o.busTraceFile, &busTrace_},
          std::tuple{"--vcd", &o.vcdFile, &vcdFile_}, std::tuple{"--svg", &o.svgFile, &svgFile_},
          std::tuple{"--trace-insn", &o.insnFile, &insnFile_},
          std::tuple{"--profile", &o.profileFile, &profileFile_},
          std::tuple{"--coverage", &o.coverageFile, &coverageFile_}})
        if (!path->empty() && !(*file = outputs_.open(option, *path, o.image)))
            return false;
    return true;
}

void Probes::startPicture(Simulator &sim, const BoardPlan &plan) {
    if (svgFile_)
        picture_ = std::make_unique<TimingPicture>(sim, plan.baud, plan.frame);
}

// Without --svg this does nothing, so the serial callback can pass on each byte without asking
// whether a picture is wanted.
void Probes::received(uint8_t byte, double seconds) {
    if (picture_)
        picture_->received(byte, seconds);
}

bool Probes::attach(Simulator &sim, const Image &image, const Options &o, const RunPlan &plan,
                    const CodePlan &code, lpc810board::Board *parts) {
    Lpc810 &chip = sim.chip();
    if (busTrace_)
        parts->traceBuses([f = busTrace_](double seconds, const std::string &text) {
            std::fprintf(f, "%.9f %s\n", seconds, text.c_str());
        });
    if (o.events)
        chip.pins().onChange([mask = plan.eventMask](const PinChange &c) {
            if ((mask >> c.pin) & 1)
                std::printf("%.9f PIO0_%u %d\n", c.seconds, c.pin, int(c.level));
        });
    if (vcdFile_)
        vcd_ = std::make_unique<VcdWriter>(sim, vcdFile_);
    // The register trace below looks up the instruction's place through this member at each
    // access, so it has to be filled before the run starts. The callback holds `this`, so the
    // Probes object must stay where it is while the board runs.
    symbols_.emplace(image);
    if (trace_)
        // During a bus access PC holds the address of the instruction making it.
        chip.onMmio([f = trace_, &chip, &sim, this](const MmioAccess &a) {
            uint32_t pc = sim.core().reg(15);
            std::fprintf(f, "%.9f 0x%08X %-22s %c 0x%08X 0x%08X %s\n", a.seconds, a.address,
                         chip.registerName(a.address).c_str(), a.write ? 'W' : 'R', a.value, pc,
                         symbols_->where(pc).c_str());
        });
    // The instruction trace and the profile share one stepper. This condition has to cover each
    // later use of stepper_, or add would be called through a null pointer. Coverage counts on the
    // simulator itself and does not ask for a stepper.
    if (insnFile_ || profileFile_ || !code.measured.empty())
        stepper_ = std::make_unique<Stepper>(sim);
    if (coverageFile_) {
        try {
            coverage_ = std::make_unique<Coverage>(o.image, image);
        } catch (const CoverageError &e) {
            std::fprintf(stderr, "lpc810-sim: --coverage: %s\n", e.what());
            return false;
        }
        coverage_->count(sim);
    }
    if (insnFile_) {
        insnTrace_ = std::make_unique<InsnTrace>(image, insnFile_, code.traceStart, code.traceStop);
        stepper_->add(*insnTrace_);
    }
    // --measure alone also needs a profile; it is then printed on stdout but not written to a
    // file.
    if (profileFile_ || !code.measured.empty()) {
        profile_ = std::make_unique<Profile>(image);
        for (uint32_t address : code.measured)
            profile_->measure(address);
        stepper_->add(*profile_);
    }
    return true;
}

void Probes::writeResults(const Options &o) {
    if (profile_) {
        // A function named twice (by two names, or a name and its address) is timed at the
        // first: each line shows that one.
        const std::vector<Profile::Measured> &measured = profile_->measured();
        // If the addresses are A, B, A, the third line looks up A, finds entry 0 and prints the
        // same figures as the first line, under the third name.
        for (size_t i = 0; i < o.measured.size(); ++i)
            printMeasured(o.measured[i], *std::find_if(measured.begin(), measured.end(),
                                                       [&](const Profile::Measured &m) {
                                                           return m.address == measured[i].address;
                                                       }));
    }
    // attach makes a profile whenever this file is open, so the pointer needs no test of its own,
    // provided attach succeeded first.
    if (profileFile_)
        profile_->writeCollapsed(profileFile_);
    if (coverage_)
        coverage_->report().write(coverageFile_);
}

// The writers put their last output into files that outputs_ holds, so they all finish before the
// close. writeResults must come earlier too, since it writes the profile and the coverage to the
// same set of files.
bool Probes::finish(lpc810board::Board *parts) {
    if (vcd_)
        vcd_->finish();
    if (parts)
        parts->finishTrace();
    if (insnTrace_)
        insnTrace_->finish();
    if (picture_)
        picture_->write(svgFile_);
    return outputs_.close();
}

} // namespace lpc810cli
