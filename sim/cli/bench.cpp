// One simulated hour of the reference demo: wall time, speed against real time, and the
// greetings the terminal received (one per period expected); with a file name, recording the
// waveform to it as --vcd does.
#include "simulator.h"
#include "vcd.h"

#include <chrono>
#include <cstdio>
#include <memory>

// The exit status is 0 only if the whole hour was simulated without a foreign line or a terminal
// error. The number of greetings is printed but does not affect the status.
int main(int argc, char **argv) {
    using namespace lpc810sim;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: lpc810-bench IMAGE.elf [WAVEFORM.vcd]\n");
        return 1;
    }
    Image image = loadImage(argv[1]);
    Simulator sim(image);
    // unique_ptr does not call its deleter on a null pointer, so fclose never sees one. The writer
    // below borrows this pointer and is declared later, so it is destroyed before the file closes.
    std::unique_ptr<FILE, int (*)(FILE *)> file(argc == 3 ? std::fopen(argv[2], "w") : nullptr,
                                                std::fclose);
    if (argc == 3 && !file) {
        std::perror(argv[2]);
        return 1;
    }
    std::unique_ptr<VcdWriter> vcd = file ? std::make_unique<VcdWriter>(sim, file.get()) : nullptr;
    std::string line;
    unsigned greetings = 0, other = 0;
    sim.attachTerminal(115200, FrameFormat{},
                       Terminal::Hooks{[&](uint8_t b, double) {
                                           // Bytes gather until a newline, then the whole line is
                                           // compared. A line still unfinished when the hour ends
                                           // is not counted.
                                           line += char(b);
                                           if (b == '\n') {
                                               (line == "Hello, LPC810!\n" ? greetings : other)++;
                                               line.clear();
                                           }
                                       },
                                       [&](Terminal::Error, double) { ++other; }});
    const double hour = 3600;
    auto start = std::chrono::steady_clock::now();
    Simulator::Result result = sim.run(hour);
    // Finishing before the clock is read puts this part of the waveform's cost into wall_seconds.
    if (vcd)
        vcd->finish();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("simulated_seconds: %.3f\n", sim.seconds());
    std::printf("wall_seconds: %.3f\n", wall);
    std::printf("times_real_time: %.0f\n", sim.seconds() / wall);
    std::printf("instructions: %llu\n", (unsigned long long)sim.core().instructions());
    std::printf("greetings: %u\n", greetings);
    std::printf("other_lines_or_errors: %u\n", other);
    return result == Simulator::Result::Reached && other == 0 ? 0 : 1;
}
