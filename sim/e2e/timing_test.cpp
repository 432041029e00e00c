// The flash timing on images of our own that repeat published measurements of real chips at
// 30 MHz, and the interrupt latency under IRQLATENCY. The expected figures follow from the rules
// in sim/core/timing.h; docs/models.md sets the flash figures beside the measurements.
#include "simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace lpc810sim {
namespace {

constexpr double kHz = 30e6;
constexpr uint32_t kLeaveFlashcfg = 0xFFFFFFFF;

// One of the timing images with FLASHTIM patched in (kLeaveFlashcfg: the reset value) and the
// words at `patches` set before the start.
struct TimingBoard {
    Image image;
    std::unique_ptr<Simulator> sim;

    TimingBoard(const char *name, uint32_t flashtim, std::map<std::string, uint32_t> patches = {})
        : image(loadImage(std::string(LPC810_TIMING_IMAGES) + "/timing-" + name + ".elf")),
          sim(std::make_unique<Simulator>(image)) {
        patches["flashtim"] = flashtim;
        for (const auto &[symbol, value] : patches)
            std::memcpy(&sim->chip().flash()[image.address(symbol)], &value, 4);
        sim->reset();
    }
    uint64_t cyclesBetween(const char *from, const char *to) {
        EXPECT_EQ(sim->run(1, image.address(from)), Simulator::Result::Break);
        uint64_t start = sim->core().cycles();
        EXPECT_EQ(sim->run(1, image.address(to)), Simulator::Result::Break);
        return sim->core().cycles() - start;
    }
};

// `while (true) LPC_GPIO_PORT->NOT0 = 1 << 2;` with a SysTick handler of four byte stores: the
// loop's iteration is the time between two edges of PIO0_2, and the iteration that the handler
// interrupts is longer by the handler's time. Measured on an LPC810: 0.3 us (9 cycles) and
// 1.41 us (42.3 cycles) more.
TEST(FlashTiming, GpioToggleLoopAndSysTickHandler) {
    const struct {
        const char *shape;
        uint32_t loop; // 0: as at -O0, 1: as at -Os
        uint32_t flashtim;
        uint64_t iteration, holdUp; // cycles
    } cases[] = {
        // -O0: LDR literal 2 + w, MOVS 1 + w (next word), STR on the I/O port 1, B 2 + w. Its
        // handler: 27 cycles of instructions, entry 15 and return 10; w at entry twice, for the
        // 4 literals, the 8 instructions that end a word and the return: 52 + 15w.
        {"-O0, FLASHCFG left at reset", 0, kLeaveFlashcfg, 9, 67},
        {"-O0, FLASHTIM 2", 0, 2, 12, 82},
        {"-O0, FLASHTIM 0", 0, 0, 6, 52},
        // -Os: STR 1, B 2 + w. The handler: LDR literal 2 + w, 6 single-cycle instructions, 3 of
        // them ending a word (+ w each), BX 2; entry 15 + 2w, return 10 + w: 35 + 7w.
        {"-Os, FLASHCFG left at reset", 1, kLeaveFlashcfg, 4, 42},
        {"-Os, FLASHTIM 2", 1, 2, 5, 49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        Image probe = loadImage(std::string(LPC810_TIMING_IMAGES) + "/timing-gpio_toggle.elf");
        uint32_t handler = probe.address(c.loop == 0 ? "systick_unoptimised" : "systick") | 1;
        TimingBoard board("gpio_toggle", c.flashtim, {{"shape", c.loop}});
        std::memcpy(&board.sim->chip().flash()[15 * 4], &handler, 4); // the SysTick vector
        std::vector<double> edges;
        board.sim->chip().pins().onChange([&](const PinChange &p) {
            if (p.pin == 2)
                edges.push_back(p.seconds);
        });
        board.sim->reset();
        ASSERT_EQ(board.sim->run(0.001), Simulator::Result::Reached);
        ASSERT_GT(edges.size(), 100u);
        std::map<uint64_t, unsigned> intervals; // cycles -> how often
        for (size_t i = 2; i < edges.size(); ++i)
            ++intervals[uint64_t((edges[i] - edges[i - 1]) * kHz + 0.5)];
        uint64_t usual = std::max_element(intervals.begin(), intervals.end(), [](auto &a, auto &b) {
                             return a.second < b.second;
                         })->first;
        EXPECT_EQ(usual, c.iteration);
        EXPECT_EQ(intervals.rbegin()->first - usual, c.holdUp);
    }
}

// On an LPC84x with three clocks per flash access a NOP was measured at three cycles, and a
// shorter access time roughly doubled the speed of code. Here a 32-bit fetch serves two NOPs.
TEST(FlashTiming, NopsAndACopyLoop) {
    const struct {
        uint32_t flashtim;
        uint64_t nops, copy; // 64 NOPs; 32 iterations of a 6-instruction copy loop
    } cases[] = {
        {2, 64 + 32 * 2, 32 * (9 + 3 * 2) - 1},
        {1, 64 + 32 * 1, 32 * (9 + 3 * 1) - 1},
        {0, 64, 32 * 9 - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("FLASHTIM " + std::to_string(c.flashtim));
        TimingBoard board("nops", c.flashtim);
        EXPECT_EQ(board.cyclesBetween("nops", "nops_end"), c.nops);
        EXPECT_EQ(board.cyclesBetween("copy", "copy_end"), c.copy);
    }
}

// A device interrupt (the MRT's) requested at an instruction boundary: SYSCON IRQLATENCY
// holds its handler's first instruction back to that many cycles after the request; wait
// states that make the entry longer win over it. Fast-forward on and off.
TEST(InterruptLatency, IrqLatencyFromTheRequestToTheHandler) {
    const struct {
        const char *what;
        uint32_t latency, flashtim;
        uint64_t cycles;
    } cases[] = {
        {"IRQLATENCY at reset (16), one-clock flash: one more than the entry", kLeaveFlashcfg, 0,
         16},
        {"IRQLATENCY 0: the entry's 15", 0, 0, 15},
        {"IRQLATENCY 40", 40, 0, 40},
        {"IRQLATENCY 255", 255, 0, 255},
        {"IRQLATENCY at reset, two-clock flash: 15 and a wait state on the vector and the handler",
         kLeaveFlashcfg, 1, 17},
        {"IRQLATENCY 40, two-clock flash", 40, 1, 40},
    };
    for (int ff = 0; ff < 2; ++ff)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ff ? ", fast-forward" : ", stepping"));
            TimingBoard board("irq_latency", c.flashtim, {{"latency", c.latency}});
            board.sim->setFastForward(ff == 1);
            uint64_t request = 0;
            board.sim->core().onNvicOrSleep([&](uint64_t cycle, uint32_t pending, bool) {
                if (request == 0 && (pending >> 10) & 1)
                    request = cycle;
            });
            ASSERT_EQ(board.sim->run(1, board.image.address("mrt_handler")),
                      Simulator::Result::Break);
            ASSERT_NE(request, 0u);
            EXPECT_EQ(board.sim->core().cycles() - request, c.cycles);
        }
}

// The ideal core ignores FLASHCFG.
TEST(FlashTiming, ZeroWaitCoreIgnoresFlashcfg) {
    TimingBoard board("nops", 2);
    board.sim->core().setZeroWait(true);
    EXPECT_EQ(board.cyclesBetween("nops", "nops_end"), 64u);
}

} // namespace
} // namespace lpc810sim
