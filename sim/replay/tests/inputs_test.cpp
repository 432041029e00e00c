// Inputs through the door: a run given input live, at times only its slices decide, replays
// from its journal to the same output, cycles and state, in every way the core runs; a replay
// from a mark gives what came after it and holds live input off until then.
#include "inputs.h"

#include <gtest/gtest.h>

#include <random>

namespace lpc810replay {
namespace {

using lpc810sim::FrameFormat;
using lpc810sim::Image;
using lpc810sim::Simulator;
using lpc810sim::Terminal;
using Kind = Input::Kind;

struct Mode {
    bool translate, fastForward;
};
const Mode kModes[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// A board with its terminal and its door; echo-irq unless named: the receive interrupt fills a
// ring that the main loop sends back from.
struct Board {
    Image image;
    Simulator sim;
    Journal journal;
    Inputs inputs;
    std::string serial;
    std::vector<double> byteTimes;
    std::vector<std::string> notes;

    explicit Board(Mode mode, const char *name = "echo-irq")
        : image(lpc810sim::loadImage(std::string(LPC810_FIRMWARE_DIR) + "/" + name + ".elf")),
          sim(image), inputs(sim, journal) {
        sim.setTranslation(mode.translate);
        sim.setFastForward(mode.fastForward);
        inputs.connect(0, sim.attachTerminal(115200, FrameFormat{},
                                             Terminal::Hooks{[this](uint8_t b, double s) {
                                                                 serial += char(b);
                                                                 byteTimes.push_back(s);
                                                             },
                                                             [](Terminal::Error, double) {}}));
        sim.chip().notes().setSink([this](const std::string &n) { notes.push_back(n); });
    }
    Input serialInput(const std::string &text) {
        Input in;
        in.kind = Kind::Serial;
        in.text = text;
        return in;
    }
    void runTo(double seconds) { ASSERT_EQ(sim.run(seconds), Simulator::Result::Reached); }
};

// A live run: slices of uneven length, as a host's reads would end them, and what "came in"
// handed over at the end of the slice it came in.
Journal recordLive(Mode mode) {
    Board live(mode);
    live.sim.expectInput({0, {}, true}); // a live source may still send
    struct Arrival {
        double seconds;
        std::string text;
    } arrivals[] = {{0.0031, "ab"}, {0.0042, "cdefgh\n"}, {0.0042, "+"}, {0.0190, "x"}};
    double t = 0, step = 0.0007;
    for (const Arrival &a : arrivals) {
        while (t < a.seconds) {
            t += step;
            step = step * 1.7 > 0.003 ? 0.0004 : step * 1.7;
            live.runTo(t);
        }
        EXPECT_EQ(live.inputs.take(live.serialInput(a.text)), "");
    }
    live.runTo(0.03);
    live.journal.end = live.inputs.end();
    EXPECT_EQ(live.serial, "abcdefgh\n+x");
    return live.journal;
}

TEST(Replay, ReproducesALiveRunEveryWay) {
    Journal recorded = recordLive(kModes[0]);
    ASSERT_EQ(recorded.inputs.size(), 4u);
    Board reference(kModes[0]);
    reference.journal = recorded;
    reference.inputs.replayFrom(0);
    reference.runTo(recorded.end->seconds);
    for (Mode mode : kModes) {
        SCOPED_TRACE(::testing::Message()
                     << "translate " << mode.translate << ", fast-forward " << mode.fastForward);
        EXPECT_EQ(recordLive(mode), recorded); // the same inputs at the same cycles
        Board replay(mode);
        replay.journal = Journal::parse(recorded.text(), "journal");
        replay.inputs.replayFrom(0);
        EXPECT_FALSE(replay.inputs.accepting());
        // Slices of its own, and no source outside: the journal is all there is.
        for (double t = 0.005; t < recorded.end->seconds; t += 0.005)
            replay.runTo(t);
        replay.runTo(recorded.end->seconds);
        EXPECT_EQ(replay.serial, "abcdefgh\n+x");
        EXPECT_EQ(replay.byteTimes, reference.byteTimes);
        EXPECT_EQ(replay.sim.cycles(), recorded.end->cycle);
        EXPECT_EQ(replay.sim.core().instructions(), recorded.end->instructions);
        EXPECT_EQ(replay.sim.saveState(), reference.sim.saveState());
        EXPECT_TRUE(replay.notes.empty()) << replay.notes.front();
        // The recorded end is reached, and given between runs: live input is taken again.
        EXPECT_FALSE(replay.inputs.accepting());
        replay.inputs.apply();
        EXPECT_TRUE(replay.inputs.accepting());
    }
}

// Random live input of every kind the board takes (bytes, a button on PIO0_1, a voltage on it,
// the reset button) at random moments between slices of random length; the replay, sliced its
// own random way, comes to the same board every way the core runs.
TEST(Replay, RandomLiveInputReplaysEveryWay) {
    for (const char *image : {"echo-irq", "button", "test-sleep-until-received"}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(::testing::Message() << image << ", seed " << seed);
            std::mt19937 random(seed);
            auto uniform = [&](double low, double high) {
                return std::uniform_real_distribution<double>(low, high)(random);
            };
            Board live(kModes[seed % 4], image);
            live.sim.expectInput({0, {}, true});
            for (double t = 0; t < 0.04;) {
                t += uniform(1e-5, 2e-3);
                live.runTo(t);
                Input in;
                in.n = 1;
                switch (random() % 8) {
                case 0:
                case 1:
                    in.n = 0;
                    in.text = std::string(1 + random() % 3, char('a' + random() % 26));
                    break;
                case 2:
                    in.kind = Kind::Drive;
                    in.level = int(random() % 3) - 1;
                    in.at = live.sim.seconds() + uniform(0, 1e-3);
                    break;
                case 3:
                    in.kind = Kind::Volts;
                    in.value = uniform(0, 3.3);
                    in.at = live.sim.seconds();
                    break;
                case 4:
                    in.kind = Kind::Reset;
                    in.n = lpc810sim::Syscon::kRstExt;
                    break;
                default:
                    continue;
                }
                ASSERT_EQ(live.inputs.take(in), "");
            }
            live.journal.end = live.inputs.end();
            for (Mode mode : kModes) {
                Board replay(mode, image);
                replay.journal = live.journal;
                replay.inputs.replayFrom(0);
                for (double t = 0; t < live.journal.end->seconds;)
                    replay.runTo(t = std::min(live.journal.end->seconds, t + uniform(1e-4, 4e-3)));
                EXPECT_EQ(replay.serial, live.serial);
                EXPECT_EQ(replay.byteTimes, live.byteTimes);
                EXPECT_EQ(replay.inputs.end(), live.journal.end);
                replay.inputs.apply(); // what the live run took after its last slice
                EXPECT_EQ(replay.sim.saveState(), live.sim.saveState());
                EXPECT_EQ(replay.notes, live.notes);
            }
        }
    }
}

// The firmware asleep until a character comes, with no source outside: while the journal still
// holds an input it is not asleep for ever, and once the last is given it is, as live.
TEST(Replay, AnInputToComeKeepsASleepingBoardGoing) {
    Board board(kModes[0], "test-sleep-until-received");
    Input late = board.serialInput("z");
    late.seconds = 0.02;
    board.journal.inputs = {late};
    board.inputs.replayFrom(0);
    EXPECT_EQ(board.sim.run(0.05), Simulator::Result::Stopped);
    EXPECT_EQ(*board.sim.exitReason(), "asleep for ever");
    ASSERT_FALSE(board.serial.empty());
    EXPECT_EQ(board.serial.back(), 'z');
    EXPECT_GT(board.sim.seconds(), 0.02);
    EXPECT_LT(board.sim.seconds(), 0.03);
}

// Going back to a mark: what came after it is given again at its times, and live input waits
// until the board is back where it was.
TEST(Replay, FromAMarkGivesWhatCameAfterItAndHoldsLiveInputOff) {
    Board live(kModes[0]);
    for (auto [seconds, text] : {std::pair{0.002, "a"}, {0.004, "b"}, {0.006, "c"}}) {
        live.runTo(seconds);
        ASSERT_EQ(live.inputs.take(live.serialInput(text)), "");
    }
    Board board(kModes[0]);
    board.journal = live.journal;
    board.inputs.replayFrom(1);
    EXPECT_EQ(board.inputs.mark(), 1u);
    board.runTo(0.005);
    EXPECT_EQ(board.inputs.mark(), 2u);
    EXPECT_FALSE(board.inputs.accepting());
    EXPECT_NE(board.inputs.take(board.serialInput("live")), "");
    board.runTo(0.007);
    EXPECT_TRUE(board.inputs.accepting());
    EXPECT_EQ(board.inputs.take(board.serialInput("d")), "");
    board.runTo(0.01);
    EXPECT_EQ(board.serial, "bcd");
    ASSERT_EQ(board.journal.inputs.size(), 4u);
    EXPECT_EQ(board.journal.inputs[3].text, "d");
}

// A run that neither records nor goes back keeps no input: a flood costs it no memory, and the
// input still reaches the board.
TEST(Replay, ARunThatKeepsNothingStillGivesItsInput) {
    Board board(kModes[0]);
    board.inputs.keep(false);
    board.runTo(0.002);
    ASSERT_EQ(board.inputs.take(board.serialInput("ab")), "");
    board.runTo(0.01);
    EXPECT_EQ(board.serial, "ab");
    EXPECT_TRUE(board.journal.inputs.empty());
    EXPECT_EQ(board.inputs.mark(), 0u);
}

// Where the first input comes at another cycle than recorded, once: what follows has left too.
TEST(Replay, SaysWhenTheRunLeavesTheRecordedOne) {
    Journal recorded = recordLive(kModes[0]);
    recorded.inputs[1].cycle += 1;
    recorded.inputs[2].cycle += 1;
    Board replay(kModes[0]);
    replay.journal = recorded;
    replay.inputs.replayFrom(0);
    replay.runTo(recorded.end->seconds);
    ASSERT_EQ(replay.notes.size(), 1u);
    EXPECT_EQ(replay.notes[0].rfind("the replay has left the recorded run: an input recorded at "
                                    "cycle " +
                                        std::to_string(recorded.inputs[1].cycle) + " comes at",
                                    0),
              0u)
        << replay.notes[0];
}

TEST(Replay, RefusesInputsWithNowhereToGo) {
    Board board(kModes[0]);
    Input usart1 = board.serialInput("x");
    usart1.n = 1;
    Input part;
    part.kind = Kind::PartPress;
    part.text = "keys";
    for (const Input &in : {usart1, part}) {
        board.journal.inputs = {in};
        EXPECT_THROW(board.inputs.replayFrom(0), JournalError);
    }
}

} // namespace
} // namespace lpc810replay
