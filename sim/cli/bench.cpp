// One simulated hour of the reference demo: wall time, speed against real time, and the
// greetings the terminal received (one per period expected).
#include "simulator.h"

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    using namespace lpc810sim;
    if (argc != 2) {
        std::fprintf(stderr, "usage: lpc810-bench IMAGE.elf\n");
        return 1;
    }
    Image image = loadImage(argv[1]);
    Simulator sim(image);
    std::string line;
    unsigned greetings = 0, other = 0;
    sim.attachTerminal(115200, FrameFormat{},
                       Terminal::Hooks{[&](uint8_t b, double) {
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
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("simulated_seconds: %.3f\n", sim.seconds());
    std::printf("wall_seconds: %.3f\n", wall);
    std::printf("times_real_time: %.0f\n", sim.seconds() / wall);
    std::printf("instructions: %llu\n", (unsigned long long)sim.core().instructions());
    std::printf("greetings: %u\n", greetings);
    std::printf("other_lines_or_errors: %u\n", other);
    return result == Simulator::Result::Reached && other == 0 ? 0 : 1;
}
