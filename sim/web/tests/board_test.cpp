#include "board.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace lpc810web {
namespace {

// Clicks that reach the board in the same moment of simulated time (two within one tick of the
// server) are still two presses the firmware can tell apart, each as long as the shortest.
TEST(Board, ClicksThatArriveTogetherStayApart) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/button.elf");
    lpc810sim::Simulator sim(image);
    Board board(sim, "button.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {});
    sim.run(0.1);
    std::vector<std::pair<double, bool>> edges;
    unsigned ledChanges = 0;
    sim.chip().pins().onChange([&](const lpc810sim::PinChange &c) {
        if (c.pin == 1)
            edges.push_back({c.seconds - 0.1, c.level});
        ledChanges += c.pin == 2;
    });
    for (const char *command : {"press PIO0_1", "release PIO0_1", "press PIO0_1", "release PIO0_1"})
        board.apply(*parseCommand(command), 0);
    sim.run(0.3);
    constexpr double kPress = PressTiming::kShortest;
    const std::pair<double, bool> expected[] = {
        {0, false}, {kPress, true}, {2 * kPress, false}, {3 * kPress, true}};
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_NEAR(edges[i].first, expected[i].first, 1e-6) << i;
        EXPECT_EQ(edges[i].second, expected[i].second) << i;
    }
    EXPECT_EQ(ledChanges, 2u) << "the button example toggles its LED on PIO0_2 at each press";
}

// The updates carry each pin's duty over the time since the update before, from the pin's
// edges: a 1 kHz square of 25 % driven on PIO0_1 over one 20 ms update, then a steady high.
TEST(Board, UpdatesCarryTheDutySinceTheLastOne) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/section-table.elf");
    lpc810sim::Simulator sim(image);
    Board board(sim, "section-table.elf", 115200, lpc810sim::FrameFormat{},
                [](const std::string &) {});
    sim.run(0.1);
    board.update();
    for (int k = 0; k < 20; ++k) {
        sim.drivePin(0.1 + k * 1e-3, 1, 1);
        sim.drivePin(0.1 + k * 1e-3 + 0.25e-3, 1, 0);
    }
    sim.drivePin(0.12, 1, 1);
    sim.run(0.12);
    std::string first = board.update();
    sim.run(0.14);
    std::string second = board.update();
    auto duty = [](const std::string &json, unsigned pin) {
        size_t at = 0;
        for (unsigned n = 0; n <= pin; ++n)
            at = json.find("\"duty\":", at + 1);
        return std::stod(json.substr(at + 7));
    };
    EXPECT_NEAR(duty(first, 1), 0.25, 1e-4) << first;
    EXPECT_NEAR(duty(second, 1), 1, 1e-4) << second;
}

// The page's voltage drives the pin from the board's time on; 1.25 V is between the pad's
// thresholds, so the pin keeps the level the terminal's idle line gave it.
TEST(Board, VoltsDriveThePin) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/threshold.elf");
    lpc810sim::Simulator sim(image);
    Board board(sim, "threshold.elf", 115200, lpc810sim::FrameFormat{}, [](const std::string &) {});
    sim.run(0.05);
    EXPECT_EQ(board.apply(*parseCommand("volts PIO0_0 1.25"), 0), "");
    sim.run(0.06);
    EXPECT_NE(board.snapshot().find("\"vdd\":3.3,"), std::string::npos);
    std::string update = board.update();
    EXPECT_NE(update.find("{\"level\":\"1\",\"function\":\"ANALOG\",\"output\":false,"
                          "\"duty\":1.0000,\"volts\":1.2500,\"analog\":true}"),
              std::string::npos)
        << update;
}

// The waveform's window and quantum follow the speed: at 0.01x a 10 us pulse shows as its two
// edges, at real time it is one busy stretch, and so is a 10 ms pulse at 100x.
TEST(Board, TheWaveformsDetailFollowsTheSpeed) {
    const struct {
        const char *speed;
        double pulse;
        const char *window;
        bool busy;
    } rows[] = {
        {"speed 0.01", 10e-6, "\"window\":0.04,", false},
        {"speed 1", 10e-6, "\"window\":4,", true},
        {"speed 1", 1e-3, "\"window\":4,", false},
        {"speed 100", 10e-3, "\"window\":4,", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.speed) + ", a pulse of " + std::to_string(r.pulse) + " s");
        lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/section-table.elf");
        lpc810sim::Simulator sim(image);
        Board board(sim, "section-table.elf", 115200, lpc810sim::FrameFormat{},
                    [](const std::string &) {});
        board.apply(*parseCommand(r.speed), 0);
        sim.run(0.1);
        board.update();
        sim.drivePin(0.2, 1, 0);
        sim.drivePin(0.2 + r.pulse, 1, -1);
        sim.run(0.2 + r.pulse + 1e-3);
        std::string update = board.update();
        EXPECT_NE(update.find(r.window), std::string::npos);
        std::vector<unsigned> states; // of PIO0_1's marks
        for (size_t at = update.find("[1,"); at != std::string::npos;
             at = update.find("[1,", at + 1))
            states.push_back(unsigned(update[update.find(']', at) - 1] - '0'));
        EXPECT_EQ(states, (std::vector<unsigned>{0, r.busy ? 2u : 1u}));
    }
}

// The pins as the page shows them: a pin that floats reads "z"; and the time of the last reset.
TEST(Board, StatusShowsAFloatingPinAndTheLastReset) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/section-table.elf");
    lpc810sim::Simulator sim(image);
    Board board(sim, "section-table.elf", 115200, lpc810sim::FrameFormat{},
                [](const std::string &) {});
    sim.run(0.01);
    // The level shown for PIO0_n.
    auto level = [](const std::string &message, unsigned pin) {
        size_t at = message.find("\"pins\":[");
        for (unsigned n = 0; n <= pin; ++n)
            at = message.find("{\"level\":\"", at + 1);
        return message.substr(at + 10, 1);
    };
    EXPECT_EQ(level(board.update(), 1), "1");
    sim.chip().write(0x40048080, 4, 0xDF | (1u << 18)); // SYSAHBCLKCTRL: IOCON
    sim.chip().write(0x4004402C, 4, 0x80);              // IOCON PIO0_1: no pull resistor
    EXPECT_EQ(level(board.update(), 1), "z");
    EXPECT_EQ(level(board.snapshot(), 1), "z");
    EXPECT_EQ(level(board.update(), 4), "1") << "TXD drives PIO0_4";

    EXPECT_NE(board.update().find("\"resetAt\":0.000000000,"), std::string::npos);
    double reset = sim.seconds();
    board.apply(*parseCommand("reset"), 0);
    sim.run(0.02);
    char resetAt[48];
    std::snprintf(resetAt, sizeof resetAt, "\"resetAt\":%.9f,", reset);
    EXPECT_NE(board.update().find(resetAt), std::string::npos);
}

// The board keeps the last hundred notes for pages that connect later; the notes that come after
// the first hundred still reach the pages already there, each once.
TEST(Board, NotesAfterTheFirstHundredStillReachThePage) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/section-table.elf");
    lpc810sim::Simulator sim(image);
    std::vector<std::string> logged;
    Board board(sim, "section-table.elf", 115200, lpc810sim::FrameFormat{},
                [&](const std::string &line) { logged.push_back(line); });
    // A note each: PINTSELn selecting PIO0_6..PIO0_31, which the LPC810 does not have.
    auto note = [&](unsigned k) {
        sim.chip().write(0x40048178 + 4 * (k / 26), 4, 6 + k % 26);
        return "\"PINTSEL" + std::to_string(k / 26) + " selects PIO0_" +
               std::to_string(6 + k % 26) + ",";
    };
    // The notes of a message: its texts' beginnings, in order.
    auto notes = [](const std::string &message) {
        std::vector<std::string> texts;
        size_t at = message.find("\"notes\":[");
        for (at = message.find("\"PINTSEL", at); at != std::string::npos;
             at = message.find("\"PINTSEL", at + 1))
            texts.push_back(message.substr(at, message.find(',', at) - at + 1));
        return texts;
    };
    std::vector<std::string> all;
    for (unsigned k = 0; k < 100; ++k)
        all.push_back(note(k));
    EXPECT_EQ(notes(board.update()), all);
    for (unsigned k = 100; k < 103; ++k)
        all.push_back(note(k));
    EXPECT_EQ(notes(board.update()), std::vector(all.begin() + 100, all.end()));
    EXPECT_TRUE(notes(board.update()).empty()) << "each note once";
    EXPECT_EQ(notes(board.snapshot()), std::vector(all.begin() + 3, all.end())) << "the last 100";
    EXPECT_EQ(logged.size(), 103u);
}

// What the page gives the board (its terminal, a button, a voltage, the reset button) goes into
// the board's journal with its cycles; a board that replays the journal comes to the same state
// with the page's input refused until the recorded end, and takes it again after.
TEST(Board, ThePagesInputReplaysToTheSameBoard) {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/echo-irq.elf");
    auto quiet = [](const std::string &) {};
    lpc810sim::Simulator sim(image);
    Board board(sim, "echo-irq.elf", 115200, lpc810sim::FrameFormat{}, quiet);
    const std::pair<double, const char *> commands[] = {
        {0.0013, "send hi!"},         {0.0021, "press PIO0_1"}, {0.0029, "release PIO0_1"},
        {0.0033, "volts PIO0_1 2.9"}, {0.0047, "reset"},        {0.0071, "send again"}};
    for (auto [seconds, command] : commands) {
        sim.run(seconds);
        ASSERT_EQ(board.apply(*parseCommand(command), 0), "") << command;
    }
    sim.run(0.012);
    board.journal().end = board.inputs().end();
    ASSERT_EQ(board.journal().inputs.size(), std::size(commands));
    std::string terminal = board.snapshot();
    terminal = terminal.substr(terminal.find("\"terminal\":"), 40);
    EXPECT_EQ(terminal.rfind("\"terminal\":\"hi!again\"", 0), 0u) << terminal;

    lpc810sim::Simulator again(image);
    Board replay(again, "echo-irq.elf", 115200, lpc810sim::FrameFormat{}, quiet);
    replay.journal() = lpc810replay::Journal::parse(board.journal().text(), "page");
    replay.inputs().replayFrom(0);
    for (const char *command : {"press PIO0_1", "send x", "volts PIO0_1 1", "reset"})
        EXPECT_NE(replay.apply(*parseCommand(command), 0), "") << command;
    EXPECT_EQ(replay.apply(*parseCommand("speed 2"), 0), "");
    for (double t = 0.001; t < 0.012; t += 0.001)
        again.run(t);
    again.run(0.012);
    EXPECT_EQ(again.cycles(), sim.cycles());
    EXPECT_EQ(again.saveState(), sim.saveState());
    std::string replayed = replay.snapshot();
    EXPECT_EQ(replayed.substr(replayed.find("\"terminal\":"), 40), terminal);
    again.run(0.013); // past the recorded end: the page's input is taken again
    EXPECT_EQ(replay.apply(*parseCommand("press PIO0_1"), 0), "");
}

// The firmware stops, the page's reset starts it again: the replay stops at the same place and
// takes the reset there.
TEST(Board, AResetOfTheStoppedFirmwareReplays) {
    lpc810sim::Image image =
        lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/test-fault-after-print.elf");
    std::vector<std::string> logged;
    auto log = [&](const std::string &line) { logged.push_back(line); };
    lpc810sim::Simulator sim(image);
    Board board(sim, "fault.elf", 115200, lpc810sim::FrameFormat{}, log);
    auto runFor = [](Board &b, double from) {
        for (double now = from; now < from + 0.2; now += 0.01)
            b.advance(now);
    };
    board.apply(*parseCommand("speed 0.01"), 0);
    runFor(board, 0);
    ASSERT_TRUE(sim.exitReason());
    ASSERT_EQ(board.apply(*parseCommand("reset"), 1), "");
    runFor(board, 1);
    ASSERT_TRUE(sim.exitReason());
    board.journal().end = board.inputs().end();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "firmware stopped: " + *sim.exitReason()),
              2);

    lpc810sim::Simulator again(image);
    std::vector<std::string> replayLog;
    Board replay(again, "fault.elf", 115200, lpc810sim::FrameFormat{},
                 [&](const std::string &line) { replayLog.push_back(line); });
    replay.journal() = board.journal();
    replay.inputs().replayFrom(0);
    replay.apply(*parseCommand("speed 0.01"), 0);
    runFor(replay, 0);
    runFor(replay, 1);
    EXPECT_EQ(replayLog, logged);
    EXPECT_EQ(again.cycles(), sim.cycles());
    EXPECT_EQ(again.saveState(), sim.saveState());
}

} // namespace
} // namespace lpc810web
