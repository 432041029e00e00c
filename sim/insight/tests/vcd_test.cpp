// The waveform of a whole run, written into a file that can seek and through a pipe that
// cannot.
#include "vcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace lpc810sim {
namespace {

// The file the demo's first 12.5 ms give: the MRT's last tick and the handler it runs come
// before the end of the run.
std::string demoWaveform(bool throughPipe, double &endSeconds) {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/section-table.elf");
    Simulator sim(image);
    std::string text;
    int fds[2] = {-1, -1};
    std::thread reader;
    FILE *out = nullptr;
    if (throughPipe) {
        EXPECT_EQ(pipe(fds), 0);
        out = fdopen(fds[1], "w");
        reader = std::thread([&] {
            char block[4096];
            for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
                text.append(block, size_t(n));
        });
    } else {
        out = std::tmpfile();
    }
    {
        VcdWriter vcd(sim, out);
        sim.run(12.5e-3);
        vcd.finish();
    }
    endSeconds = sim.seconds();
    if (throughPipe) {
        std::fclose(out);
        reader.join();
        close(fds[0]);
        return text;
    }
    std::rewind(out);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;)
        text.append(block, n);
    std::fclose(out);
    return text;
}

// The times of a file's body, in the order it gives them.
std::vector<uint64_t> times(const std::string &text) {
    std::vector<uint64_t> result;
    for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1))
        result.push_back(std::stoull(text.substr(at + 2)));
    return result;
}

TEST(Vcd, TheDumpEndsAtTheEndOfTheRun) {
    for (bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "through a pipe" : "into a file");
        double end = 0;
        std::string text = demoWaveform(throughPipe, end);
        std::vector<uint64_t> t = times(text);
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t.back(), VcdBody::nanoseconds(end));
        EXPECT_EQ(text.find('\n', text.rfind('#')), text.size() - 1) << "nothing after the end";
        EXPECT_GT(t[t.size() - 2], 12'000'000u) << "the last tick's changes";
        EXPECT_LT(t[t.size() - 2], t.back());
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    }
}

} // namespace
} // namespace lpc810sim
