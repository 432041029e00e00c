// Simulated instructions per second: the core stepping a busy firmware loop (fast-forward
// off), and the same program run by a minimal Unicorn runner that counts cycles with a
// per-instruction hook. Given a firmware image as well, it also runs that image with a 1 ms
// tick, stepping and fast-forwarding.
// Usage: armv6m-core-bench <program.elf> [firmware.elf]
#include "core.h"
#include "elf_image.h"
#include "emulator.h"
#include "memory_map.h"
#include "register_file.h"
#include "test_bus.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using armv6m::test::RegisterFile;
using armv6m::test::TestBus;
using Clock = std::chrono::steady_clock;

using support::kFlashSize, support::kSramBase, support::kSramSize;

// Wall time since a moment; a steady clock is not moved by changes to the system time.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One timed run: instructions and cycles are simulated, seconds are the host's.
struct CoreRun {
    uint64_t instructions, cycles;
    double seconds;
};

// Runs the program for a number of cycles with nothing attached but flash and SRAM. Setup stays
// outside the timed part.
CoreRun runCore(const std::vector<uint8_t> &flash, uint64_t cycles) {
    TestBus bus;
    bus.addMemory(0, kFlashSize, false, true);
    bus.addMemory(kSramBase, kSramSize, true, true);
    bus.memory(0).bytes = flash;
    armv6m::Core core(bus);
    core.setFastForward(false);
    // Reset takes the stack pointer and the entry address from the first two words of flash, so
    // the image has to be in place by now.
    core.reset();
    auto start = Clock::now();
    core.run(cycles);
    return {core.instructions(), core.cycles(), seconds(start)};
}

// The firmware image on a register file, with the MRT interrupt every `tick` cycles.
CoreRun runImage(const std::vector<uint8_t> &flash, bool fastForward, uint64_t cycles) {
    constexpr uint64_t kTick = 24000; // 1 ms at 24 MHz
    TestBus bus;
    bus.addMemory(0, kFlashSize, false, true);
    bus.addMemory(kSramBase, kSramSize, true, true);
    bus.memory(0).bytes = flash;
    armv6m::Core core(bus);
    RegisterFile device;
    bus.deviceRead = [&](uint32_t address, unsigned, uint32_t &value) {
        value = device.read(address);
        return true;
    };
    // The interrupt line is copied from the flag after each write, so a write that clears the flag
    // also lowers the line. Returning true means no bus error.
    bus.deviceWrite = [&](uint32_t address, unsigned, uint32_t value) {
        device.write(address, value);
        core.setIrqLine(armv6m::test::kTimerIrq, device.flag);
        return true;
    };
    core.setFastForward(fastForward);
    core.reset();
    auto start = Clock::now();
    // The targets are absolute cycle counts, 24000, 48000 and so on, not lengths. Ending run() at
    // each tick also bounds fast-forwarding, since a polled value counts as stable only until
    // run() returns.
    for (uint64_t tick = kTick; core.cycles() < cycles; tick += kTick) {
        core.run(std::min(tick, cycles));
        // A last stretch cut short by `cycles` ends before its tick and raises nothing, nor does a
        // timer the firmware has not started. The flag is set here without a device write, so the
        // line must be raised by hand.
        if (core.cycles() >= tick && device.timerRunning()) {
            device.flag = true;
            core.setIrqLine(armv6m::test::kTimerIrq, true);
        }
    }
    return {core.instructions(), core.cycles(), seconds(start)};
}

// A minimal Unicorn runner: its cycle model is one figure per halfword of flash, looked up per
// instruction (branches counted as taken).
double runUnicorn(const std::vector<uint8_t> &flash, uint64_t instructions) {
    support::Emulator unicorn;
    unicorn.mapLpc810(flash, 0);
    uint8_t cost[kFlashSize / 2];
    // Reads the whole flash, so the vector must hold at least kFlashSize bytes. Halfwords are
    // little-endian: bytes 0x01, 0x20 make 0x2001.
    for (uint32_t a = 0; a < kFlashSize; a += 2) {
        cost[a / 2] =
            uint8_t(support::estimatedCycles(uint16_t(flash[a] | flash[a + 1] << 8), true));
    }
    uint64_t cycles = 0, executed = 0;
    auto count = [&](uint32_t address, uint32_t) {
        // The mask turns the address into a flash offset, which needs kFlashSize to be a power of
        // two; offset 0x104 then uses entry 0x82.
        cycles += cost[(address & (kFlashSize - 1)) >> 1];
        // Stopping at an exact count gives Unicorn the same amount of work as the core run it is
        // compared with.
        if (++executed == instructions) {
            unicorn.stop();
        }
    };
    unicorn.onInstruction(count);
    // Does by hand what a reset does: word 0 of the vector table is the stack pointer, word 1 the
    // entry address.
    uint32_t sp, pc;
    std::memcpy(&sp, &flash[0], 4);
    std::memcpy(&pc, &flash[4], 4);
    unicorn.setReg(support::Emulator::SP, sp);
    auto start = Clock::now();
    uc_err err = unicorn.run(pc, ~0ull, 0);
    double elapsed = seconds(start);
    // A run of any other length has a time that cannot be compared, so the benchmark ends without
    // a result.
    if (err != UC_ERR_OK || executed != instructions) {
        std::fprintf(stderr, "unicorn stopped early: %s\n", uc_strerror(err));
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program.elf> [firmware.elf]\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> flash = support::ElfImage(argv[1]).flash();
    constexpr uint64_t cycles = 600000000;
    // A firmware path that does not exist skips this part, and the comparison below still runs.
    if (argc > 2 && std::filesystem::exists(argv[2])) {
        std::vector<uint8_t> image = support::ElfImage(argv[2]).flash();
        constexpr uint64_t kImageCycles = 24000000ull * 20; // 20 s at 24 MHz
        for (bool fastForward : {false, true}) {
            // The huge time lets the first attempt win. The fastest run is kept whole, so its
            // counts and its time belong together.
            CoreRun run{0, 0, 1e30};
            for (int i = 0; i < 3; ++i) {
                CoreRun attempt = runImage(image, fastForward, kImageCycles);
                if (attempt.seconds < run.seconds) {
                    run = attempt;
                }
            }
            // The last figure is simulated time over wall time: 480 million cycles are 20 s at 24
            // MHz, so a run of 2 s would print 10.0.
            std::printf("%s, %s: %.0f million instructions in %.3f s: %.0f MIPS, %.1f simulated "
                        "seconds per second at 24 MHz\n",
                        argv[2], fastForward ? "fast-forward" : "stepping",
                        double(run.instructions) / 1e6, run.seconds,
                        double(run.instructions) / run.seconds / 1e6,
                        double(run.cycles) / 24e6 / run.seconds);
        }
    }

    runCore(flash, cycles / 10); // warm-up
    CoreRun best{0, 0, 1e30};
    double unicornBest = 1e30;
    // The two runners take turns, so a slow spell of the host is less likely to hit only one of
    // them.
    for (int i = 0; i < 3; ++i) {
        CoreRun run = runCore(flash, cycles);
        if (run.seconds < best.seconds) {
            best = run;
        }
        // Unicorn is stopped by instructions, not cycles, so the core has to run first to supply
        // the count.
        double u = runUnicorn(flash, run.instructions);
        if (u < unicornBest) {
            unicornBest = u;
        }
    }
    // The two best times may come from different rounds. Using one instruction count for both
    // relies on every round executing the same number.
    double steppingMips = double(best.instructions) / best.seconds / 1e6;
    double unicornMips = double(best.instructions) / unicornBest / 1e6;
    std::printf("program: %s\n", argv[1]);
    std::printf("instructions per run: %llu (%llu cycles, %.3f cycles per instruction)\n",
                (unsigned long long)best.instructions, (unsigned long long)best.cycles,
                double(best.cycles) / double(best.instructions));
    std::printf("core stepping:       %.3f s\n", best.seconds);
    std::printf("unicorn with a hook: %.3f s\n", unicornBest);
    std::printf("stepping_mips: %.0f\n", steppingMips);
    std::printf("unicorn_mips: %.0f\n", unicornMips);
    return 0;
}
