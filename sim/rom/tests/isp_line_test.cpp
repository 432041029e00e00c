// The ISP loader on the pads with the board's serial adapter: the rate measured from "?", the
// reply of an erase a flash erase time after its command, G starting the image, every way the
// core runs.
#include "simulator.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

struct Way {
    bool translated, fastForward;
};
constexpr Way kWays[] = {{true, true}, {true, false}, {false, true}, {false, false}};

struct Board {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-reset-causes.elf");
    Simulator sim{image};
    std::string serial;
    std::vector<double> times;
    Lpc810::TerminalPort &terminal;
    double at = 1e-3; // when the next line is sent

    // PIO0_1 low from power-on, for ISP, or left high.
    Board(const Way &way, double baud, bool ispPin = true)
        : terminal(sim.attachTerminal(baud, FrameFormat{},
                                      Terminal::Hooks{[this](uint8_t b, double s) {
                                                          serial += char(b);
                                                          times.push_back(s);
                                                      },
                                                      nullptr})) {
        sim.setTranslation(way.translated);
        sim.setFastForward(way.fastForward);
        if (ispPin)
            sim.drivePin(0, Lpc810::kIspPin, 0);
    }
    // Sends `text` and runs `seconds` on; what came back meanwhile.
    std::string exchange(const std::string &text, double seconds = 20e-3) {
        size_t from = serial.size();
        for (char c : text)
            terminal.send(uint8_t(c), at);
        at += seconds;
        Simulator::Result r = sim.run(at);
        EXPECT_EQ(r, Simulator::Result::Reached) << sim.exitReason().value_or("");
        return serial.substr(from);
    }
};

TEST(IspLine, HandshakeEraseAndGoEveryWay) {
    std::vector<double> first;
    for (const Way &way : kWays) {
        SCOPED_TRACE(std::string(way.translated ? "translated" : "interpreted") +
                     (way.fastForward ? "" : ", no fast-forward"));
        Board board(way, 115200);
        EXPECT_EQ(board.exchange("?"), "Synchronized\r\n");
        EXPECT_TRUE(board.sim.inIsp());
        EXPECT_EQ(board.sim.ispLine().baud(), 115200);
        EXPECT_EQ(board.exchange("Synchronized\r\n"), "Synchronized\r\nOK\r\n");
        EXPECT_EQ(board.exchange("12000\r\n"), "12000\r\nOK\r\n");
        // Sector 3 lies behind the image.
        EXPECT_EQ(board.exchange("U 23130\r\nP 3 3\r\n"), "U 23130\r\n0\r\nP 3 3\r\n0\r\n");
        EXPECT_EQ(board.exchange("E 3 3\r\n", 0.2), "E 3 3\r\n0\r\n");
        // The echoed LF goes out at once, the reply after the erase's 100 ms (to a cycle).
        size_t lf = board.times.size() - 4;
        EXPECT_NEAR(board.times[lf + 1] - board.times[lf], 100e-3, 1e-7);
        EXPECT_EQ(board.exchange("G 0 T\r\n"), "G 0 T\r\n0\r\nstart\nreset 1\n");
        EXPECT_FALSE(board.sim.inIsp());
        EXPECT_EQ(board.sim.chip().syscon().map(), Syscon::kMapFlash);
        if (first.empty())
            first = board.times;
        else
            EXPECT_EQ(board.times, first) << "every byte at the same time";
    }
}

TEST(IspLine, TheRateComesFromTheQuestionMark) {
    for (double baud : {9600.0, 57600.0, 100000.0}) {
        SCOPED_TRACE(baud);
        Board board(kWays[0], baud);
        EXPECT_EQ(board.exchange("?", 50e-3), "Synchronized\r\n");
        EXPECT_NEAR(board.sim.ispLine().baud(), baud, baud * 1e-3);
        EXPECT_EQ(board.exchange("Synchronized\r\n", 50e-3), "Synchronized\r\nOK\r\n");
    }
}

// IAP 57 hands the chip to the ISP loader, which answers on the line.
TEST(IspLine, ReinvokedFromIap) {
    for (const Way &way : kWays) {
        Board board(way, 115200, false);
        EXPECT_EQ(board.exchange(""), "start\nreset 1\n");
        EXPECT_FALSE(board.sim.inIsp());
        board.exchange("i");
        EXPECT_TRUE(board.sim.inIsp());
        EXPECT_EQ(board.exchange("?"), "Synchronized\r\n");
    }
}

} // namespace
} // namespace lpc810sim
