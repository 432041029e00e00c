// Translated code in lockstep with the interpreter: two cores run the same program, one of them
// with the translator, and stop at the same random cycle limits; at every stop their registers,
// flags, cycle and instruction counts, lowest SP and memory must agree. Random programs of
// straight-line code and conditional branches reach the translator's flag handling in every
// combination; the firmware images reach peripherals (their pins compared too), interrupts, sleep
// and the fast-forward, and breakpoints and watchpoints set where the program runs.
#include "decoder.h"
#include "jit.h"
#include "simulator.h"
#include "test_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

namespace armv6m::test {
namespace {

constexpr uint32_t kSram = 0x10000000, kSramSize = 0x400, kFlashSize = 0x1000;

std::string difference(const Core &a, const Core &b) {
    std::ostringstream out;
    if (a.cycles() != b.cycles() || a.instructions() != b.instructions()) {
        out << "cycles " << a.cycles() << " / " << b.cycles() << ", instructions "
            << a.instructions() << " / " << b.instructions();
    }
    for (unsigned r = 0; r < 16; ++r) {
        if (a.reg(r) != b.reg(r)) {
            out << " r" << r << " " << std::hex << a.reg(r) << " / " << b.reg(r) << std::dec;
        }
    }
    if (a.xpsr() != b.xpsr() || a.lowestSp() != b.lowestSp()) {
        out << std::hex << " xpsr " << a.xpsr() << " / " << b.xpsr() << ", lowest sp "
            << a.lowestSp() << " / " << b.lowestSp();
    }
    return out.str();
}

// ---- random programs ----

// A flash of chunks: straight-line data processing, SP-relative loads and stores, balanced
// PUSH/POP and loops that count in SRAM, each ending in a B<cond> or B to the start of some
// chunk, or in a BX, BLX or MOV PC to one.
class RandomProgram {
  public:
    explicit RandomProgram(uint32_t seed) : rng_(seed) {}

    std::vector<uint8_t> flash() {
        std::vector<uint16_t> h(kFlashSize / 2, 0xBF00);
        std::vector<uint32_t> starts;
        for (uint32_t pc = 0x100; pc + 0x40 < kFlashSize;) {
            starts.push_back(pc);
            pc += 2 * (4 + random(24));
        }
        for (size_t i = 0; i < starts.size(); ++i) {
            uint32_t end = i + 1 < starts.size() ? starts[i + 1] : kFlashSize - 0x40;
            uint32_t pc = starts[i];
            uint16_t list = random(3) == 0 ? uint16_t(1 + random(255)) : 0;
            if (list != 0) { // push {list} ... pop {list}
                h[pc / 2] = uint16_t(0xB400 | list);
                pc += 2;
            }
            if (random(4) == 0 && pc + 2 * (kCountingLoop + 2) < end) {
                pc = countingLoop(h, pc);
            }
            bool indirect = random(6) == 0;
            for (; pc + (indirect ? 10 : 4) < end; pc += 2) {
                h[pc / 2] = straightLine();
            }
            if (list != 0) {
                h[pc / 2] = uint16_t(0xBC00 | list);
                pc += 2;
            }
            if (indirect && pc + 8 <= end) {
                indirectBranch(h, pc, starts[random(uint32_t(starts.size()))]);
                continue;
            }
            int32_t offset;
            do {
                offset = int32_t(starts[random(uint32_t(starts.size()))]) - int32_t(pc + 4);
            } while (offset < -2048 || offset >= 2048);
            if (offset >= -256 && offset < 256 && random(4) != 0 && i + 1 < starts.size()) {
                h[pc / 2] = uint16_t(0xD000 | random(14) << 8 | ((offset >> 1) & 0xFF));
            } else {
                h[pc / 2] = uint16_t(0xE000 | ((offset >> 1) & 0x7FF));
            }
        }
        std::vector<uint8_t> bytes(kFlashSize);
        std::memcpy(bytes.data(), h.data(), kFlashSize);
        uint32_t vectors[4] = {kSram + 0x200, starts[0] | 1, 0, 0};
        for (unsigned e = 2; e < 4; ++e) { // NMI and HardFault: a loop of its own
            vectors[e] = (kFlashSize - 0x20) | 1;
        }
        std::memcpy(bytes.data(), vectors, sizeof vectors);
        uint16_t self = 0xE7FE;
        std::memcpy(&bytes[kFlashSize - 0x20], &self, 2);
        return bytes;
    }

    uint32_t random(uint32_t below) {
        return std::uniform_int_distribution<uint32_t>(0, below - 1)(rng_);
    }
    uint32_t word() { return uint32_t(rng_()); }

  private:
    std::mt19937 rng_;

    // A loop that counts a word of SRAM up from 0 while it is below a bound: it stores every
    // time round (STR, STM or PUSH), though its registers and flags are the same at each pass of
    // its head, so it is no waiting loop. Between the CMP and the BCC that tests its carry, a
    // MOVS (LSLS #0) and an LSLS by a register leave C unless the shift amount's low byte is 1
    // to 32.
    static constexpr uint32_t kCountingLoop = 11; // halfwords
    uint32_t countingLoop(std::vector<uint16_t> &h, uint32_t pc) {
        unsigned x = random(7), y = (x + 1 + random(6)) % 7, z = random(7), offset = random(32);
        uint16_t init, load, store[2], after = 0xBF00;
        switch (random(3)) {
        case 0:                                                 // the count at [r7, #offset]
            init = uint16_t(0x6000 | offset << 6 | 7 << 3 | x); // str rx, [r7, #offset]
            load = uint16_t(0x6800 | offset << 6 | 7 << 3 | x); // ldr rx, [r7, #offset]
            store[0] = init;
            store[1] = 0xBF00;
            break;
        case 1:                                   // the count at [r7]
            init = uint16_t(0x6000 | 7 << 3 | x); // str rx, [r7]
            load = uint16_t(0x6800 | 7 << 3 | x); // ldr rx, [r7]
            store[0] = uint16_t(0xC700 | 1 << x); // stm r7!, {rx}
            store[1] = 0x3F04;                    // subs r7, #4
            break;
        default:                              // the count on the stack
            init = uint16_t(0xB400 | 1 << x); // push {rx}
            load = uint16_t(0x9800 | x << 8); // ldr rx, [sp]
            store[0] = 0xB001;                // add sp, #4
            store[1] = init;                  // push {rx}
            after = 0xB001;                   // add sp, #4
        }
        const uint16_t loop[kCountingLoop] = {
            uint16_t(0x2000 | x << 8),                          // movs rx, #0
            init,                                               //
            load,                                               // loop:
            uint16_t(0x3001 | x << 8),                          // adds rx, #1
            store[0],                                           //
            store[1],                                           //
            uint16_t(0x2800 | x << 8 | (1 + random(255))),      // cmp rx, #bound
            uint16_t(y << 3 | x),                               // movs rx, ry
            uint16_t(random(2) ? 0x4080 | z << 3 | x : 0xBF00), // lsls rx, rz, or nop
            uint16_t(0xD3F7),                                   // bcc loop
            after,
        };
        std::memcpy(&h[pc / 2], loop, sizeof loop);
        return pc + sizeof loop;
    }

    // rx = target (bit 0 set for BX and BLX), then to it: four halfwords at pc.
    void indirectBranch(std::vector<uint16_t> &h, uint32_t pc, uint32_t target) {
        unsigned x = random(7), kind = random(3);
        uint32_t low = (target & 0xFF) | (kind == 2 ? 0 : 1);
        const uint16_t branch[] = {
            uint16_t(0x2000 | x << 8 | target >> 8), // movs rx, #target >> 8
            uint16_t(0x0200 | x << 3 | x),           // lsls rx, rx, #8
            uint16_t(0x3000 | x << 8 | low),         // adds rx, #low
            uint16_t(kind == 0   ? 0x4700 | x << 3   // bx rx
                     : kind == 1 ? 0x4780 | x << 3   // blx rx
                                 : 0x4687 | x << 3), // mov pc, rx
        };
        std::memcpy(&h[pc / 2], branch, sizeof branch);
    }

    uint16_t straightLine() {
        for (;;) {
            uint16_t bits;
            switch (random(10)) {
            case 0:
            case 1:
            case 2:
                bits = uint16_t(random(0x4000)); // shifts, add, sub, mov, cmp
                break;
            case 3:
            case 4:
            case 5:
                bits = uint16_t(0x4000 | random(0x400)); // data processing
                break;
            case 6: // high registers, SP and PC left out
                bits = uint16_t(0x4400 | random(0x300));
                break;
            case 7:
                bits = uint16_t((random(2) ? 0xB200 : 0xBA00) | random(0x100)); // extend, reverse
                break;
            case 8: // LDR, STR SP-relative, in SRAM
                bits = uint16_t(0x9000 | random(0x1000));
                bits = uint16_t((bits & 0xFF00) | (bits & 0x1F));
                break;
            default: // LDR, STR, LDRB, STRB, LDRH, STRH with r7 as base, in SRAM
                bits =
                    uint16_t((0x6000 + 0x800 * random(6)) | random(32) << 6 | 7 << 3 | random(7));
            }
            Op op = decode(bits, 0);
            bool high = (bits & 0xFC00) == 0x4400;
            unsigned d = (bits & 7) | (bits >> 4 & 8), m = bits >> 3 & 15;
            bool store =
                (bits & 0xE000) == 0x6000 || (bits & 0xF000) == 0x8000 || (bits & 0xF800) == 0x9000;
            if (op.kind == Kind::undefined || op.kind == Kind::bx || op.kind == Kind::blx ||
                (high && (d >= 13 || m >= 13)) || (op.d == 7 && !(store && !(bits & 0x800)))) {
                continue; // r7 stays the base
            }
            return bits;
        }
    }
};

struct TestCore {
    TestBus bus;
    Core core{bus};
    std::unique_ptr<Translator> translator;

    // Slow memory: flash with one wait state, SRAM with two.
    TestCore(const std::vector<uint8_t> &flash, bool translated, bool fastForward,
             bool slowMemory = false) {
        bus.addMemory(0, kFlashSize, false, true);
        bus.addMemory(kSram, kSramSize, true, true);
        if (slowMemory) {
            bus.setWaits(0, 1);
            bus.setWaits(kSram, 2);
        }
        std::memcpy(bus.memory(0).bytes.data(), flash.data(), kFlashSize);
        if (translated) {
            translator = jit::makeTranslator();
            core.setTranslator(translator.get());
        }
        core.setFastForward(fastForward);
        core.reset();
    }
    const std::vector<uint8_t> &sram() { return bus.memory(kSram).bytes; }
};

class RandomPrograms : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(RandomPrograms, TranslatedAgreesWithInterpretedAtEveryStop) {
    auto [fastForward, slowMemory] = GetParam();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomProgram program(seed);
        std::vector<uint8_t> flash = program.flash();
        TestCore translated(flash, true, fastForward, slowMemory),
            interpreted(flash, false, fastForward, slowMemory);
        for (TestCore *t : {&translated, &interpreted}) {
            RandomProgram values(seed); // the same registers and flags on both
            for (unsigned r = 0; r < 13; ++r) {
                t->core.setReg(r, values.random(2) ? values.word() : values.random(40));
            }
            t->core.setReg(7, kSram + 0x40);
            t->core.setReg(13, kSram + 0x200);
            t->core.setApsr(values.word() & 0xF0000000);
        }
        for (unsigned i = 0; i < 3000; ++i) {
            if (i % 16 == 0) { // small values, for equal operands and zero results
                for (unsigned k = 0; k < 3; ++k) {
                    unsigned r = program.random(7), value = program.random(3);
                    translated.core.setReg(r, value);
                    interpreted.core.setReg(r, value);
                }
            }
            uint64_t until = interpreted.core.cycles() + 1 + program.random(i % 2 ? 400 : 8);
            Stop a = translated.core.run(until), b = interpreted.core.run(until);
            std::string diff = difference(translated.core, interpreted.core);
            ASSERT_EQ(diff, "") << "seed " << seed << ", stop " << i << " at pc " << std::hex
                                << b.pc;
            ASSERT_EQ(a.reason, b.reason);
            ASSERT_TRUE(translated.sram() == interpreted.sram()) << "seed " << seed;
            if (b.reason == StopReason::Lockup || b.pc == kFlashSize - 0x20) {
                break; // in HardFault's loop
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FastForwardAndWaits, RandomPrograms,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "fast_forward"
                                                                        : "stepped") +
                                    (std::get<1>(info.param) ? "_slow_memory" : "");
                         });

// Every condition right after every kind of flag-setting instruction, which translated code
// tests on the host's flags, and after one that sets only some flags behind one that sets them
// all, so that the condition takes flags from both; for operands at the edges of each flag.
TEST(Conditions, AfterEachFlagSettingInstructionAsInterpreted) {
    static const std::vector<uint16_t> kSetters[] = {
        {0x4288},         // cmp r0, r1
        {0x1840},         // adds r0, r0, r1
        {0x1A40},         // subs r0, r0, r1
        {0x42C8},         // cmn r0, r1
        {0x4148},         // adcs r0, r1
        {0x4188},         // sbcs r0, r1
        {0x4248},         // rsbs r0, r1, #0
        {0x4008},         // ands r0, r1
        {0x4348},         // muls r0, r1
        {0x4088},         // lsls r0, r1
        {0x1048},         // asrs r0, r1, #1
        {0x3801},         // subs r0, #1
        {0x4288, 0x0008}, // cmp r0, r1; movs r0, r1 (N Z)
        {0x4288, 0x2000}, // cmp r0, r1; movs r0, #0 (N Z)
        {0x4288, 0x4088}, // cmp r0, r1; lsls r0, r1 (N Z, and C unless by 0)
        {0x1840, 0x4348}, // adds r0, r0, r1; muls r0, r1 (N Z)
    };
    static constexpr uint32_t kValues[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const std::vector<uint16_t> &setter : kSetters) {
        for (unsigned cond = 0; cond < 14; ++cond) {
            // setter; b<cond> taken; movs r2, #0; b .; taken: movs r2, #1; b .
            std::vector<uint16_t> program = setter;
            program.insert(program.end(),
                           {uint16_t(0xD001 | cond << 8), 0x2200, 0xE7FE, 0x2201, 0xE7FE});
            std::vector<uint8_t> flash(kFlashSize, 0);
            const uint32_t vectors[] = {kSram + 0x200, 0x101};
            std::memcpy(flash.data(), vectors, sizeof vectors);
            std::memcpy(&flash[0x100], program.data(), 2 * program.size());
            TestCore translated(flash, true, false), interpreted(flash, false, false);
            for (uint32_t x : kValues) {
                for (uint32_t y : kValues) {
                    for (uint32_t nzcv : {0x00000000u, 0x20000000u}) {
                        for (TestCore *t : {&translated, &interpreted}) {
                            t->core.setReg(0, x);
                            t->core.setReg(1, y);
                            t->core.setReg(15, 0x100);
                            t->core.setApsr(nzcv);
                            t->core.run(t->core.cycles() + 12);
                        }
                        ASSERT_EQ(difference(translated.core, interpreted.core), "")
                            << std::hex << "setter " << setter.front() << " " << setter.back()
                            << ", cond " << cond << ", " << x << " and " << y;
                    }
                }
            }
        }
    }
}

// A store to a device that brings the stop forward or changes the flash wait states, in the
// middle of a block: translated code stops right after it, or where the new stop falls, as the
// interpreter does, with the flags of the CMP before it.
TEST(DeviceAccess, ThatBringsTheStopForwardEndsTheBlockThere) {
    constexpr uint32_t kDevice = 0x40000000, kHandler = 0x200;
    std::vector<std::function<void(TestCore &)>> effects = {
        [](TestCore &t) { t.core.setIrqLine(0, true); }, // an interrupt to take
        [](TestCore &t) {                                // flash slower from now
            t.bus.setWaits(0, 2);
            t.core.memoryTimingChanged();
        },
    };
    for (unsigned soon = 0; soon < 14; ++soon) { // the run to end soon
        effects.push_back([soon](TestCore &t) { t.core.limitRun(t.core.cycles() + soon); });
    }
    for (const auto &effect : effects) {
        // cmp r0, r1; str r1, [r0]; adds r2, #1 (ten times); b .; and at the handler b .
        std::vector<uint8_t> flash(kFlashSize, 0);
        const uint32_t vectors[] = {kSram + 0x200, 0x101};
        std::memcpy(flash.data(), vectors, sizeof vectors);
        const uint32_t handler = kHandler | 1;
        std::memcpy(&flash[4 * 16], &handler, 4);
        std::vector<uint16_t> program{0x4288, 0x6001};
        program.insert(program.end(), 10, 0x3201);
        program.push_back(0xE7FE);
        std::memcpy(&flash[0x100], program.data(), 2 * program.size());
        const uint16_t self = 0xE7FE;
        std::memcpy(&flash[kHandler], &self, 2);
        TestCore translated(flash, true, false), interpreted(flash, false, false);
        for (TestCore *t : {&translated, &interpreted}) {
            t->bus.deviceWrite = [t, &effect](uint32_t, unsigned, uint32_t) {
                effect(*t);
                return true;
            };
            t->core.debugWrite(0xE000E100, 4, 1); // IRQ0 enabled
            t->core.setReg(0, kDevice);
        }
        for (unsigned i = 0; i < 4; ++i) {
            for (TestCore *t : {&translated, &interpreted}) {
                t->core.run(t->core.cycles() + 40);
            }
            ASSERT_EQ(difference(translated.core, interpreted.core), "") << "run " << i;
        }
        EXPECT_EQ(translated.bus.writes.size(), 1u);
    }
}

// ---- the firmware images ----

std::vector<std::string> images() {
    std::vector<std::string> paths;
    for (const auto &entry : std::filesystem::directory_iterator(LPC810_FIRMWARE_DIR)) {
        if (entry.path().extension() == ".elf") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Board {
    lpc810sim::Image image;
    lpc810sim::Simulator sim;

    Board(const std::string &path, bool translated, bool fastForward)
        : image(lpc810sim::loadImage(path)), sim(image) {
        sim.setTranslation(translated);
        sim.setFastForward(fastForward);
    }
    Core &core() { return sim.core(); }
};

class Images : public ::testing::TestWithParam<bool> {};

TEST_P(Images, TranslatedAgreesWithInterpretedAtEveryStop) {
    bool fastForward = GetParam();
    std::vector<std::string> paths = images();
    ASSERT_FALSE(paths.empty());
    std::mt19937 rng(7);
    for (const std::string &path : paths) {
        Board translated(path, true, fastForward), interpreted(path, false, fastForward);
        ASSERT_TRUE(translated.sim.translating());
        double seconds = 0;
        for (unsigned i = 0; i < 4000 && seconds < 1.5; ++i) {
            // Now and then a breakpoint or a watchpoint where the program has just been.
            uint32_t breakAt = interpreted.core().reg(15) + 2 * (rng() % 8);
            uint32_t watchAt = interpreted.core().reg(13) - 4 * (rng() % 8);
            bool breakpoint = i % 50 == 10, watchpoint = i % 50 == 30;
            for (Board *b : {&translated, &interpreted}) {
                b->core().setBreakpoint(breakAt, breakpoint);
                b->core().setWatchpoint(watchAt, 4, Core::Watch::Access, watchpoint);
            }
            seconds += 1e-6 * double(1 + rng() % (i % 3 == 0 ? 2000 : 20));
            lpc810sim::Simulator::Result a = translated.sim.run(seconds);
            lpc810sim::Simulator::Result b = interpreted.sim.run(seconds);
            ASSERT_EQ(difference(translated.core(), interpreted.core()), "")
                << path << ", stop " << i;
            ASSERT_EQ(a, b) << path << ", stop " << i;
            ASSERT_TRUE(translated.sim.chip().sram() == interpreted.sim.chip().sram()) << path;
            // What the stores to the peripherals made of the pins (GPIO, the serial lines).
            ASSERT_EQ(translated.sim.chip().pins().levels(), interpreted.sim.chip().pins().levels())
                << path << ", stop " << i;
            for (Board *b : {&translated, &interpreted}) {
                b->core().setBreakpoint(breakAt, false);
                b->core().setWatchpoint(watchAt, 4, Core::Watch::Access, false);
            }
            if (b == lpc810sim::Simulator::Result::Stopped) {
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FastForward, Images, ::testing::Bool());

} // namespace
} // namespace armv6m::test
