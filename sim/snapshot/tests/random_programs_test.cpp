// Random programs cut into many short runs, each cut a save of the board and a load into a fresh
// one, in a way of running other than the saving board's: the end is the same as one straight
// run's. LPC810_DIFF_PROGRAMS and LPC810_DIFF_SEED choose how many programs and from which seed.
#include "runs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

unsigned fromEnvironment(const char *name, unsigned fallback) {
    const char *text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(RandomPrograms, SavedAndLoadedAtEveryCut) {
    unsigned first = fromEnvironment("LPC810_DIFF_SEED", 1);
    unsigned count = fromEnvironment("LPC810_DIFF_PROGRAMS", 40);
    for (uint32_t seed = first; seed < first + count; ++seed) {
        diff::Program program = diff::generate(seed);
        diff::State straight = diff::runDirect(program, diff::kWays[0]);
        const diff::Way &saving = diff::kWays[seed % 4], &loading = diff::kWays[seed / 4 % 4];
        std::string difference =
            diff::difference(straight, diff::runDirect(program, saving, seed + 1, loading));
        if (!difference.empty()) {
            ADD_FAILURE() << "seed " << seed << ", saved " << saving.name() << ", loaded "
                          << loading.name() << ": " << difference << "\n"
                          << program.listing();
            return;
        }
    }
}

} // namespace
