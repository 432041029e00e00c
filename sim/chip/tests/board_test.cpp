#include "simulator.h"
#include "ways.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace lpc810sim {
namespace {

constexpr uint32_t kWhich = 0x10000100, kSeen = 0x10000104;
constexpr uint32_t kStat1 = 0x4000401C;

// The image with its words `map` and `vtor` patched, run one way.
struct Board {
    Image image = loadImage(LPC810_VECTORS_AND_STALL);
    std::unique_ptr<Simulator> sim = std::make_unique<Simulator>(image);
    std::vector<std::string> notes;

    Board(const Way &way, uint32_t map, uint32_t vtor) {
        sim->setTranslation(way.translated);
        sim->setFastForward(way.fastForward);
        sim->chip().notes().setSink([this](const std::string &n) { notes.push_back(n); });
        patch("map", map);
        patch("vtor", vtor);
        sim->reset();
    }
    void patch(const char *symbol, uint32_t value) {
        std::memcpy(&sim->chip().flash()[image.address(symbol)], &value, 4);
    }
    uint32_t word(uint32_t address) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(sim->core().debugRead(address, 4, v)) << std::hex << address;
        return v;
    }
    uint64_t cyclesTo(const char *symbol) {
        EXPECT_EQ(sim->run(0.01, image.address(symbol)), Simulator::Result::Break) << symbol;
        return sim->core().cycles();
    }
};

// SYSMEMREMAP decides what the whole vector table area shows, to the vector fetch as to a data
// read and the debugger; VTOR moves the table on top of that.
TEST(Remap, TheInterruptTakesTheVectorTheMappedMemoryHolds) {
    const struct {
        const char *what;
        uint32_t map, vtor;
        uint32_t which;       // the handler that ran: 1 flash's, 2 SRAM's
        const char *atVector; // what a read of the MRT vector at 0x68 gives
    } cases[] = {
        {"MAP 2: flash", 2, 0, 1, "flash_handler"},
        {"MAP 1: SRAM", 1, 0, 2, "sram_handler"},
        {"MAP 2, VTOR at SRAM", 2, 0x10000000, 2, "flash_handler"},
        {"MAP 3 (reserved): flash", 3, 0, 1, "flash_handler"},
    };
    for (const Way &way : kWays) {
        for (const auto &c : cases) {
            SCOPED_TRACE(name(way) + ", " + c.what);
            Board board(way, c.map, c.vtor);
            board.cyclesTo("plain");
            EXPECT_EQ(board.word(kWhich), c.which);
            uint32_t vector = board.image.address(c.atVector) | 1;
            EXPECT_EQ(board.word(kSeen), vector) << "read by the core";
            EXPECT_EQ(board.word(0x68), vector) << "read by the debugger";
        }
    }
}

// A board loaded with SRAM mapped at 0 and three clocks a flash access, where a fresh board has
// flash and two, takes the interrupt through SRAM's vector, on the cycle the board it was saved
// from does.
TEST(Remap, ALoadedBoardTakesTheVectorItsStateMaps) {
    for (const Way &way : kWays) {
        SCOPED_TRACE(name(way));
        Board saved(way, 1, 0), loaded(way, 1, 0);
        while (saved.sim->chip().syscon().map() != Syscon::kMapSram)
            ASSERT_EQ(saved.sim->step(), Simulator::Result::Reached);
        ASSERT_TRUE(saved.sim->chip().write(0x40040010, 4, 2)); // FLASHCFG: FLASHTIM 2
        loaded.sim->loadState(saved.sim->saveState());
        for (Board *b : {&saved, &loaded}) {
            b->cyclesTo("plain");
            EXPECT_EQ(b->word(kWhich), 2u) << "SRAM's handler";
        }
        EXPECT_EQ(saved.sim->cycles(), loaded.sim->cycles());
        EXPECT_TRUE(saved.sim->saveState() == loaded.sim->saveState());
    }
}

// The boot ROM's vector table holds only its reset entries: the other vectors read 0, which
// faults, and the fault's vector too.
TEST(Remap, BootRomVectorsLockTheCoreUp) {
    for (const Way &way : kWays) {
        SCOPED_TRACE(name(way));
        Board board(way, 0, 0);
        EXPECT_EQ(board.sim->run(0.01), Simulator::Result::Stopped);
        EXPECT_EQ(board.sim->exitReason().value_or("").rfind("lockup", 0), 0u);
        EXPECT_EQ(board.word(kWhich), 0u);
        EXPECT_EQ(board.word(0x68), 0u);
    }
}

// A write of INTVAL in bus-stall mode holds the core for the interval; the channel is done after.
TEST(MrtBusStall, TheWriteTakesTheIntervalOnTopOfAPlainStore) {
    for (const Way &way : kWays) {
        for (uint32_t interval : {1u, 1000u, 100000u}) {
            SCOPED_TRACE(name(way) + ", IVALUE " + std::to_string(interval));
            Board board(way, 2, 0);
            board.patch("stall_cycles", interval);
            board.sim->reset();
            uint64_t start = board.cyclesTo("plain");
            uint64_t plain = board.cyclesTo("plain_end") - start;
            start = board.cyclesTo("stall");
            uint64_t stalled = board.cyclesTo("stall_end") - start;
            EXPECT_EQ(stalled, plain + interval);
            uint32_t stat = 0;
            ASSERT_TRUE(board.sim->chip().peek(kStat1, 4, stat));
            EXPECT_EQ(stat, 1u) << "flag set, no longer running";
        }
    }
}

// The I2C master and the chip's own slave polled by one loop: the same bytes and the same cycle
// every way it runs, the waits for MSTPENDING and SLVPENDING skipped or not.
TEST(I2cFirmware, BusWaitsTakeTheSameCyclesEveryWay) {
    uint64_t first = 0;
    for (const Way &way : kWays) {
        SCOPED_TRACE(name(way));
        Image image = loadImage(LPC810_FIRMWARE_DIR "/test-i2c-self.elf");
        Simulator sim(image);
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        sim.reset();
        ASSERT_EQ(sim.run(0.1, image.address("i2cDone")), Simulator::Result::Break);
        uint8_t r[16] = {};
        for (unsigned n = 0; n < sizeof r; ++n) {
            uint32_t v = 0;
            ASSERT_TRUE(sim.core().debugRead(image.address("result") + n, 1, v));
            r[n] = uint8_t(v);
        }
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r), 5), "Hiabc");
        EXPECT_EQ(r[5], 2u) << "address + W acknowledged";
        EXPECT_EQ(r[6], 2u);
        EXPECT_EQ(r[7], 2u);
        EXPECT_EQ(r[8], 3u) << "no slave at 0x31";
        EXPECT_EQ(r[12], 2u) << "bytes the slave took";
        uint64_t cycles = sim.core().cycles();
        if (first == 0)
            first = cycles;
        EXPECT_EQ(cycles, first);
    }
}

// SPI0 in loopback polled for TXRDY and RXRDY, stalled behind a full RXDAT, and waking a WFI
// with its interrupt: the same bytes back, the same pad changes at the same times and the same
// cycle count at the end, every way it runs.
TEST(Spi, PolledTransfersRunTheSameEveryWay) {
    auto fold = [](uint32_t sum, uint32_t byte) { return sum * 31 + byte; };
    uint32_t received = 0, stalled = 0;
    for (uint32_t i = 0; i < 16; ++i)
        received = fold(received, (i * 37 + 11) & 0xFF);
    for (uint32_t i = 0; i < 3; ++i)
        stalled = fold(stalled, 0xC0 + i);
    Image image = loadImage(LPC810_FIRMWARE_DIR "/test-spi-loop.elf");
    std::string first;
    uint64_t firstCycles = 0;
    for (const Way &way : kWays) {
        SCOPED_TRACE(name(way));
        Simulator sim(image);
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        std::string edges;
        unsigned sckRises = 0;
        sim.chip().pins().onChange([&](const PinChange &c) {
            edges +=
                std::to_string(c.pin) + (c.level ? "+" : "-") + std::to_string(c.seconds) + " ";
            sckRises += c.pin == 2 && c.level;
        });
        sim.reset();
        sim.run(0.01);
        EXPECT_EQ(sim.exitReason().value_or(""), "asleep for ever");
        EXPECT_EQ(sim.chip().sramWord(image.address("received")), received);
        EXPECT_EQ(sim.chip().sramWord(image.address("stalled")), stalled);
        EXPECT_EQ(sim.chip().sramWord(image.address("byIrq")), 0x5Au);
        EXPECT_EQ(sckRises, 8u * 20);
        if (first.empty()) {
            first = edges;
            firstCycles = sim.cycles();
            continue;
        }
        EXPECT_EQ(sim.cycles(), firstCycles);
        EXPECT_TRUE(edges == first) << "the pads changed otherwise";
    }
}

// An image that sleeps until an interrupt from PIO0_1's block: a sleep is for ever only when
// nothing from outside can reach a pad the block hears (`pads`), or the drives on PIO0_1 (at
// seconds, to levels) have woken it `wakes` times.
struct WakeCase {
    const char *what;
    uint32_t pads; // that the outside may move
    std::vector<std::pair<double, int>> drives;
    bool forEver;
    uint32_t wakes;
};

void expectWakes(const Image &image, std::initializer_list<WakeCase> cases) {
    for (const WakeCase &c : cases) {
        SCOPED_TRACE(c.what);
        Simulator sim(image);
        sim.expectInput(Simulator::Outside{c.pads, {}, false});
        for (auto [seconds, level] : c.drives)
            sim.drivePin(seconds, 1, level);
        sim.run(0.005);
        EXPECT_EQ(sim.exitReason().has_value(), c.forEver);
        EXPECT_EQ(sim.chip().sramWord(image.address("wakes")), c.wakes);
    }
}

// A slave with its SSA interrupt on sleeps until the bus selects it on SSEL (PIO0_1) or SCK
// (PIO0_2).
TEST(Spi, ASleepingSlaveWaitsForTheBus) {
    expectWakes(loadImage(LPC810_FIRMWARE_DIR "/test-spi-slave-wake.elf"),
                {
                    {"nothing from outside", 0, {}, true, 0},
                    {"a pad the SPI does not use", 1u << 4, {}, true, 0},
                    {"SSEL may move", 1u << 1, {}, false, 0},
                    {"SCK may move", 1u << 2, {}, false, 0},
                    {"selected at 1 ms", 0, {{1e-3, 0}}, true, 1},
                });
}

// An SCT capture with its interrupt on wakes a sleeping core on a rise of CTIN_0 (PIO0_1). The
// capture is the same every way.
TEST(Sct, ASleepingCaptureWaitsForItsInput) {
    Image image = loadImage(LPC810_FIRMWARE_DIR "/test-sct-capture-wake.elf");
    // Low from just after the boot decision: PIO0_1 low at reset starts the ISP loader.
    expectWakes(image, {
                           {"nothing from outside", 0, {}, true, 0},
                           {"a pad the SCT does not use", 1u << 4, {}, true, 0},
                           {"CTIN_0 may move", 1u << 1, {}, false, 0},
                           {"a rise at 1 ms", 0, {{10e-6, 0}, {1e-3, 1}}, true, 1},
                       });
    uint32_t first = 0;
    for (const Way &way : kWays) {
        SCOPED_TRACE(name(way));
        Simulator sim(image);
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        sim.drivePin(10e-6, 1, 0);
        sim.drivePin(1.5e-3, 1, 1);
        sim.reset();
        sim.run(0.005);
        uint32_t captured = sim.chip().sramWord(image.address("captured"));
        EXPECT_NE(captured, 0u);
        if (first == 0)
            first = captured;
        EXPECT_EQ(captured, first);
    }
}

} // namespace
} // namespace lpc810sim
