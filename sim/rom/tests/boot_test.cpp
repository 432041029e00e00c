// The boot decision as the board makes it after each kind of reset, with the firmware running
// on the core every way it can run.
#include "simulator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lpc810sim {
namespace {

struct Way {
    bool translated, fastForward;
};
constexpr Way kWays[] = {{true, true}, {true, false}, {false, true}, {false, false}};

enum class Cause { kPowerOn, kResetPin, kWatchdog, kSysResetReq };

// The reset-causes image on the board's serial line; PIO0_1 driven from `ispLowAt` on.
struct Board {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-reset-causes.elf");
    Simulator sim{image};
    std::string serial;
    Lpc810::TerminalPort &terminal = sim.attachTerminal(
        115200, FrameFormat{},
        Terminal::Hooks{[this](uint8_t b, double) { serial += char(b); }, nullptr});

    std::vector<std::string> notes;

    explicit Board(const Way &way) {
        sim.chip().notes().setSink([this](const std::string &n) { notes.push_back(n); });
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
    }
    void run(double until) {
        Simulator::Result r = sim.run(until);
        ASSERT_EQ(r, Simulator::Result::Reached) << sim.exitReason().value_or("");
    }
    void cause(Cause c, double at) {
        switch (c) {
        case Cause::kPowerOn:
            sim.reset(Syscon::kRstPor);
            break;
        case Cause::kResetPin:
            sim.drivePin(at, Lpc810::kResetPin, 0);
            sim.drivePin(at + 1e-3, Lpc810::kResetPin, -1);
            break;
        case Cause::kWatchdog:
            terminal.send('w', at);
            break;
        case Cause::kSysResetReq:
            terminal.send('r', at);
            break;
        }
    }
};

TEST(Boot, EachResetCauseHonoursTheIspPin) {
    const struct {
        const char *what;
        Cause cause;
        const char *printed; // the second start's line
    } rows[] = {
        {"power-on", Cause::kPowerOn, "reset 1\n"},
        {"RESET pin", Cause::kResetPin, "reset 2\n"},
        {"watchdog", Cause::kWatchdog, "reset 4\n"},
        {"SYSRESETREQ", Cause::kSysResetReq, "reset 10\n"},
    };
    for (const Way &way : kWays)
        for (const auto &row : rows)
            for (bool pinLow : {false, true}) {
                SCOPED_TRACE(std::string(row.what) + (pinLow ? ", PIO0_1 low" : "") +
                             (way.translated ? ", translated" : ", interpreted") +
                             (way.fastForward ? "" : ", no fast-forward"));
                Board board(way);
                board.run(5e-3);
                ASSERT_EQ(board.serial, "start\nreset 1\n");
                ASSERT_FALSE(board.sim.inIsp());
                if (pinLow)
                    board.sim.drivePin(6e-3, Lpc810::kIspPin, 0);
                board.run(7e-3);
                board.cause(row.cause, 8e-3);
                board.run(40e-3);
                EXPECT_EQ(board.sim.inIsp(), pinLow);
                if (pinLow) {
                    EXPECT_EQ(board.serial, "start\nreset 1\n") << "the image did not start";
                    EXPECT_EQ(board.sim.core().reg(15), BootRom::kIspLoop);
                    EXPECT_EQ(board.sim.chip().syscon().map(), Syscon::kMapBootRom);
                } else {
                    EXPECT_EQ(board.serial, std::string("start\nreset 1\nstart\n") + row.printed);
                }
            }
}

TEST(Boot, WithoutValidCodeTheIspLoaderRuns) {
    for (const Way &way : kWays) {
        Board board(way);
        board.sim.chip().flash()[28] ^= 1; // the checksum word
        board.sim.reset(Syscon::kRstPor);
        board.run(5e-3);
        EXPECT_TRUE(board.sim.inIsp());
        EXPECT_EQ(board.serial, "");
        EXPECT_EQ(board.notes, std::vector<std::string>{
                                   "the boot ROM runs the ISP loader on PIO0_0 (RXD) and PIO0_4 "
                                   "(TXD): no valid code in flash (words 0 to 7 do not sum to 0)"});
    }
}

// CRP3 ignores the pin and turns the chip's SWD off, which a note says. The image: vectors and
// a loop at 0x100, the CRP word free.
TEST(Boot, Crp3RunsTheImageDespiteThePin) {
    Image image;
    image.flash.assign(0x300, 0xFF);
    const uint32_t vectors[2] = {0x10000400, 0x101}, crp3 = 0x43218765;
    std::memcpy(image.flash.data(), vectors, sizeof vectors);
    image.flash[0x100] = 0xFE; // b .
    image.flash[0x101] = 0xE7;
    std::memcpy(image.flash.data() + 0x2FC, &crp3, 4);
    Simulator sim(image);
    std::vector<std::string> notes;
    sim.chip().notes().setSink([&](const std::string &n) { notes.push_back(n); });
    sim.drivePin(0, Lpc810::kIspPin, 0);
    sim.run(5e-3);
    EXPECT_FALSE(sim.inIsp());
    EXPECT_EQ(sim.core().reg(15), 0x100u);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].rfind("CRP3 in the word at 0x2FC: the chip's SWD port", 0), 0u);
}

// The image reads PIO0_1 as the pin stands at reset: a pin low at power-on enters ISP.
TEST(Boot, ThePinLowFromPowerOn) {
    Board board(kWays[0]);
    board.sim.drivePin(0, Lpc810::kIspPin, 0);
    board.run(5e-3);
    EXPECT_TRUE(board.sim.inIsp());
    EXPECT_EQ(board.serial, "");
}

// Code that IAP rewrites runs as the flash now holds it, translated or not.
TEST(Iap, RewrittenCodeRuns) {
    const Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-flash-code.elf");
    for (const Way &way : kWays) {
        Simulator sim(image);
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        std::string serial;
        sim.attachTerminal(115200, FrameFormat{},
                           Terminal::Hooks{[&](uint8_t b, double) { serial += char(b); }, nullptr});
        sim.run(0.5);
        EXPECT_EQ(serial, "start\n1 1 1 2 2 2\n");
    }
}

} // namespace
} // namespace lpc810sim
