#include "board.h"
#include "board_clock.h"
#include "parts_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace lpc810web {
namespace {

// The echo image on a board of the test's own: it uses only PIO0_4 and PIO0_0 (USART0), so the
// other pins are the parts'.
struct Bench {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/echo.elf");
    lpc810sim::Simulator sim{image};
    lpc810sim::BoardClock clock{sim.chip()};
    std::unique_ptr<lpc810board::Board> parts;
    std::unique_ptr<PartsView> view;

    explicit Bench(const std::string &yaml) {
        // A file of this process's own: the tests run side by side.
        std::string path = testing::TempDir() + "/parts-view-" + std::to_string(getpid()) + ".yaml";
        std::ofstream(path) << yaml;
        lpc810board::BoardWiring wiring{[this](const std::string &pin) -> lpc810board::Net & {
                                            return sim.chip().pins().net(pin);
                                        },
                                        clock, [](const std::string &) {},
                                        [](const std::string &) {}};
        parts = lpc810board::Board::load(path, wiring);
        std::remove(path.c_str());
        view = std::make_unique<PartsView>(*parts, clock);
    }
};

const char *const kI2cBoard = R"(pull-ups: [PIO0_2, PIO0_3]
parts:
  - type: lm75
    name: room
    temperature: 21.5
    pins: {sda: PIO0_2, scl: PIO0_3}
  - type: pcf8574
    name: io
    leds: [P0, P1]
    buttons: [P1, P4]
    pins: {sda: PIO0_2, scl: PIO0_3, int: PIO0_1}
  - type: 24c02
    pins: {sda: PIO0_2, scl: PIO0_3}
)";

// Each part as the page draws it: its name, type, the chip pins of the wires it has, its state.
TEST(PartsView, EachPartsNameWiringAndState) {
    const struct {
        const char *board;
        const char *json;
    } rows[] = {
        {kI2cBoard,
         R"([{"name":"room","type":"lm75","pins":{"sda":"PIO0_2","scl":"PIO0_3"},)"
         R"("state":{"celsius":21.50,"converted":21.5,"os":false}},)"
         R"({"name":"io","type":"pcf8574","pins":{"sda":"PIO0_2","scl":"PIO0_3","int":"PIO0_1"},)"
         R"("state":{"leds":3,"buttons":18,"levels":255,"lit":0,"interrupt":false}},)"
         R"({"name":"24c02","type":"24c02","pins":{"sda":"PIO0_2","scl":"PIO0_3"},)"
         R"("state":{"writing":false}}])"},
        {"parts:\n  - type: w25q32\n    name: flash\n"
         "    pins: {sck: PIO0_3, si: PIO0_2, so: PIO0_1, cs: PIO0_5}\n",
         R"([{"name":"flash","type":"w25q32",)"
         R"("pins":{"sck":"PIO0_3","si":"PIO0_2","so":"PIO0_1","cs":"PIO0_5"},)"
         R"("state":{"busy":false}}])"},
        {"parts:\n  - type: 74hc595\n    name: leds\n"
         "    pins: {ser: PIO0_1, srclk: PIO0_2, rclk: PIO0_3, oe: PIO0_0}\n",
         R"([{"name":"leds","type":"74hc595",)"
         R"("pins":{"ser":"PIO0_1","srclk":"PIO0_2","rclk":"PIO0_3","oe":"PIO0_0"},)"
         R"("state":{"latched":0,"enabled":false,"lit":0}}])"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n    temperature: .inf\n",
         R"([{"name":"lm75","type":"lm75","pins":{"sda":"PIO0_2","scl":"PIO0_3"},)"
         R"("state":{"celsius":null,"converted":125.0,"os":false}}])"},
        {"parts: []\n", "[]"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.board);
        Bench bench(r.board);
        EXPECT_EQ(bench.view->json(), r.json);
    }
}

// The 595's LEDs are lit as latched only while /OE lets the outputs out; the page hears each
// change once.
TEST(PartsView, ShiftRegisterLedsFollowTheLatchAndOe) {
    Bench bench("parts:\n  - type: 74hc595\n    name: leds\n"
                "    pins: {ser: PIO0_1, srclk: PIO0_2, rclk: PIO0_3, oe: PIO0_0}\n");
    lpc810sim::Pins &pins = bench.sim.chip().pins();
    using Drive = lpc810board::Net::Drive;
    auto &ser = pins.net(1u).attach("ser", lpc810board::Net::Kind::kPushPull);
    auto &srclk = pins.net(2u).attach("srclk", lpc810board::Net::Kind::kPushPull);
    auto &rclk = pins.net(3u).attach("rclk", lpc810board::Net::Kind::kPushPull);
    auto &oe = pins.net(0u).attach("oe", lpc810board::Net::Kind::kPushPull);
    double t = 0.001;
    auto at = [&](lpc810board::Net::Driver &d, Drive drive) {
        bench.sim.run(t += 1e-6);
        d.set(drive, bench.sim.seconds());
    };
    EXPECT_EQ(bench.view->changedStates(), R"([{"latched":0,"enabled":false,"lit":0}])");
    EXPECT_EQ(bench.view->changedStates(), "") << "nothing changed";
    // 0x05 shifted in MSB first, then latched; /OE (PIO0_0's pull-up) still high. The clocks
    // start low: the pads' pull-ups hold them high.
    at(srclk, Drive::kLow);
    at(rclk, Drive::kLow);
    for (int b = 7; b >= 0; --b) {
        at(ser, (0x05 >> b) & 1 ? Drive::kHigh : Drive::kLow);
        at(srclk, Drive::kHigh);
        at(srclk, Drive::kLow);
    }
    at(rclk, Drive::kHigh);
    at(rclk, Drive::kLow);
    EXPECT_EQ(bench.view->changedStates(), R"([{"latched":5,"enabled":false,"lit":0}])");
    at(oe, Drive::kLow);
    bench.sim.run(t += 1e-6); // past the enable time
    EXPECT_EQ(bench.view->changedStates(), R"([{"latched":5,"enabled":true,"lit":5}])");
}

// The page's commands on parts: a sensor's temperature from now on; a refused command says
// why, and changes nothing.
TEST(PartsView, CommandsOnPartsAndWhyTheyAreRefused) {
    Bench bench(kI2cBoard);
    Board board(
        bench.sim, "echo.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {},
        bench.view.get());
    bench.sim.run(0.01);
    board.update();
    EXPECT_EQ(board.update().find("\"partStates\""), std::string::npos) << "nothing changed";
    EXPECT_EQ(board.apply(*parseCommand("temperature room -10.5"), 0), "");
    bench.sim.run(0.011); // from the command's time on
    std::string update = board.update();
    EXPECT_NE(update.find(R"("partStates":[{"celsius":-10.50,"converted":21.5,)"),
              std::string::npos)
        << update;
    bench.sim.run(0.15); // the next conversion
    EXPECT_NE(board.update().find(R"("partStates":[{"celsius":-10.50,"converted":-10.5,)"),
              std::string::npos);

    const struct {
        const char *command, *why;
    } refused[] = {
        {"temperature nothing 20", "no part called 'nothing' on this board"},
        {"temperature io 20", "io is a pcf8574, not a temperature sensor"},
        {"part-press room P1", "room is a lm75, which has no buttons"},
        {"part-release 24c02 P1", "24c02 is a 24c02, which has no buttons"},
        {"part-press io P0", "io has no button on P0"},
    };
    std::string before = bench.view->json();
    for (const auto &r : refused) {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(board.apply(*parseCommand(r.command), 0), r.why);
        bench.sim.run(bench.sim.seconds() + 0.05);
    }
    EXPECT_EQ(bench.view->json(), before);

    lpc810sim::Simulator alone(bench.image);
    Board noParts(alone, "echo.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {});
    EXPECT_EQ(noParts.apply(*parseCommand("part-press io P1"), 0),
              "no part called 'io': the board has no parts (serve --board FILE)");
    EXPECT_NE(noParts.snapshot().find(",\"parts\":[]}"), std::string::npos);
}

// An expander button keeps the chip's shortest press: clicks that reach the board together are
// still two presses, each as long as the shortest, seen on /INT (PIO0_1) and in the page's state.
TEST(PartsView, ExpanderClicksThatArriveTogetherStayApart) {
    Bench bench(kI2cBoard);
    Board board(
        bench.sim, "echo.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {},
        bench.view.get());
    bench.sim.run(0.1);
    board.update();
    std::vector<std::pair<double, bool>> edges;
    bench.sim.chip().pins().onChange([&](const lpc810sim::PinChange &c) {
        if (c.pin == 1)
            edges.push_back({c.seconds - 0.1, c.level});
    });
    for (const char *command :
         {"part-press io P4", "part-release io P4", "part-press io P4", "part-release io P4"})
        EXPECT_EQ(board.apply(*parseCommand(command), 0), "") << command;
    bench.sim.run(0.11);
    EXPECT_NE(board.update().find(R"("levels":239,"lit":0,"interrupt":true)"), std::string::npos);
    bench.sim.run(0.3);
    constexpr double kPress = PressTiming::kShortest;
    const std::pair<double, bool> expected[] = {
        {0, false}, {kPress, true}, {2 * kPress, false}, {3 * kPress, true}};
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_NEAR(edges[i].first, expected[i].first, 1e-6) << i;
        EXPECT_EQ(edges[i].second, expected[i].second) << i;
    }
    // A button with an LED on its pin lights it while pressed (the LED is wired from VDD).
    board.apply(*parseCommand("part-press io P1"), 0);
    bench.sim.run(0.35);
    EXPECT_NE(board.update().find(R"("levels":253,"lit":2,"interrupt":true)"), std::string::npos);
}

} // namespace
} // namespace lpc810web
