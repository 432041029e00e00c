/*
 * Tests the loading of board files: a YAML text goes to a file in the test directory,
 * Board::load() builds the parts on the nets of a Pads fixture, and the test looks at the result.
 * Bad files are checked by their exact error text, good ones through the board's parts and buses,
 * the collected warnings and the nets' levels. Parts refer to the nets and the clock, so each test
 * that keeps a board declares its Pads first, which makes the board go first at the end.
 */
#include "board_file.h"
#include "i2c_master.h"
#include "lm75_sensor.h"
#include "pcf8574_expander.h"
#include "shift_register_595.h"
#include "spi_flash_25.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>

namespace lpc810board {
namespace {

// Six pads as the chip has them, with their pull-ups of reset.
struct Pads {
    // Declared ahead of wiring, which is given this clock and whose lookup uses the nets.
    ManualClock clock;
    std::array<std::unique_ptr<Net>, 6> nets;
    std::vector<std::string> warnings, problems;
    // The lookup throws std::invalid_argument for an unknown name, while the tests expect a
    // BoardError with file and line, so Board::load() has to translate it.
    BoardWiring wiring{[this](const std::string &name) -> Net & {
                           for (auto &n : nets)
                               if (n->name() == name)
                                   return *n;
                           throw std::invalid_argument("no pin " + name + " on the LPC810");
                       },
                       clock, [this](const std::string &w) { warnings.push_back(w); },
                       [this](const std::string &p) { problems.push_back(p); }};
    Pads() {
        // The names run from PIO0_0 to PIO0_5, which is why the bad files use PIO0_6 and PIO0_9 as
        // pins that do not exist.
        for (unsigned i = 0; i < nets.size(); ++i)
            nets[i] = std::make_unique<Net>("PIO0_" + std::to_string(i), Net::Pull::kUp, true,
                                            [](const std::string &) {});
    }
};

std::string writeFile(const std::string &name, const std::string &text) {
    std::string path = std::string(BOARD_TEST_DIR) + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a caller loads it. A file of that name is overwritten.
    std::ofstream(path) << text;
    return path;
}

// Ends in an open parts: list, so a test appends its indented entries directly. SDA and SCL have
// their pull-ups here, which keeps the missing pull-up warning out of tests about other things.
const char *const kBus = "pull-ups: [PIO0_2, PIO0_3]\nparts:\n";

TEST(BoardFileTest, BadFilesGiveTheirLine) {
    const struct {
        const char *text;
        const char *error; // after "FILE:"
    } rows[] = {
        {"parts: [\n", "2: end of sequence flow not found"},
        {"- a\n- b\n", "1: a board file is a map with parts: and pull-ups:"},
        {"parts: []\nleds: 3\n", "2: unknown key 'leds' (give parts, pull-ups)"},
        {"pull-ups: PIO0_2\n", "1: pull-ups: give a list of pins, e.g. [PIO0_2, PIO0_3]"},
        {"pull-ups: [PIO0_2, PIO0_9]\n", "1: no pin PIO0_9 on the LPC810"},
        {"pull-ups: [PIO0_2, PIO0_2]\n", "1: pull-ups: PIO0_2 is listed twice"},
        {"parts:\n  - name: x\n",
         "2: a part needs a type (known: 24c02, lm75, pcf8574, pcf8574a, w25q32, 74hc595)"},
        {"parts:\n  - type: 24c04\n",
         "2: unknown part type '24c04' (known: 24c02, lm75, pcf8574, pcf8574a, w25q32, 74hc595)"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n    colour: red\n",
         "4: lm75: unknown setting 'colour' (lm75 takes name, pins, address, temperature, "
         "fault)"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2}\n", "3: lm75: pin scl is not wired"},
        {"parts:\n  - type: lm75\n", "2: lm75: pin sda is not wired"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3, int: PIO0_1}\n",
         "3: lm75: no pin 'int' on lm75 (it has sda, scl, os)"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_6, scl: PIO0_3}\n",
         "3: no pin PIO0_6 on the LPC810"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_2}\n",
         "3: lm75: PIO0_2 is already the sda of lm75"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3, os: PIO0_1}\n"
         "  - type: pcf8574\n    pins: {sda: PIO0_2, scl: PIO0_3, int: PIO0_1}\n",
         "5: pcf8574: PIO0_1 is already the os of lm75"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n"
         "  - type: pcf8574\n    pins: {sda: PIO0_2, scl: PIO0_4}\n",
         "5: pcf8574: the bus on SDA PIO0_2 has its SCL on PIO0_3"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n"
         "  - type: lm75\n    name: second\n    pins: {sda: PIO0_2, scl: PIO0_3}\n",
         "4: second: lm75 already answers 0x48 on this bus"},
        {"parts:\n  - type: lm75\n    name: t\n    pins: {sda: PIO0_2, scl: PIO0_3}\n"
         "  - type: 24c02\n    name: t\n    pins: {sda: PIO0_2, scl: PIO0_3}\n",
         "6: two parts are called t"},
        {"parts:\n  - type: lm75\n    name: [a]\n", "3: name: give a text"},
        {"parts:\n  - type: 24c02\n    address: 0x48\n    pins: {sda: PIO0_2, scl: PIO0_3}\n",
         "3: 24c02: '0x48': give 0x50 to 0x57"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n    temperature: warm\n",
         "4: lm75: 'warm' is not a number"},
        {"parts:\n  - type: lm75\n    pins: {sda: PIO0_2, scl: PIO0_3}\n"
         "    temperature: [[0, 20], [0, 30]]\n",
         "4: lm75: temperature: the points' times must increase"},
        {"parts:\n  - type: pcf8574\n    pins: {sda: PIO0_2, scl: PIO0_3}\n    leds: [P0, P8]\n",
         "4: pcf8574: leds: 'P8' is not one of the part's pins P0 to P7"},
        {"parts:\n  - type: pcf8574\n    pins: {sda: PIO0_2, scl: PIO0_3}\n    fault: slow\n",
         "4: pcf8574: fault slow: give nack, hold-sda or none"},
        {"parts:\n  - type: 24c02\n    pins: {sda: PIO0_2, scl: PIO0_3}\n"
         "    file: no-such-dir/e.bin\n",
         "4: 24c02: " BOARD_TEST_DIR "/no-such-dir/e.bin: cannot be written"},
        {"parts:\n  - type: w25q32\n    pins: {sck: PIO0_3, si: PIO0_2, so: PIO0_0, cs: PIO0_1}\n"
         "    fault: slow\n",
         "4: w25q32: fault slow: give no-answer, stays-busy or none"},
        {"parts:\n  - type: w25q32\n    pins: {sck: PIO0_3, si: PIO0_2, so: PIO0_0, cs: PIO0_1}\n"
         "  - type: 74hc595\n    pins: {ser: PIO0_2, srclk: PIO0_3, rclk: PIO0_1}\n",
         "5: 74hc595: PIO0_1 is already the cs of w25q32"},
    };
    for (const auto &r : rows) {
        // The rows share one file name, so a failure is told apart by the YAML text printed with
        // it.
        SCOPED_TRACE(r.text);
        std::string path = writeFile("bad.yaml", r.text);
        // New for each row, so that nothing a failed load attached to the nets carries over to the
        // next.
        Pads pads;
        try {
            Board::load(path, pads.wiring);
            // Does not stop the test, so the remaining rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const BoardError &e) {
            // Compares the whole text, so the path, the line number and the lists of known names
            // all have to match; a new part type changes two of the rows.
            EXPECT_EQ(e.what(), path + ":" + r.error);
        }
    }
    Pads pads;
    // A board file that cannot be found is reported by the same exception type as one with bad
    // contents.
    EXPECT_THROW(Board::load(std::string(BOARD_TEST_DIR) + "/none.yaml", pads.wiring), BoardError);
}

// A good file: the pull-ups on the nets, each part on its pins at its address, settings taken.
TEST(BoardFileTest, BuildsThePartsOnTheirNets) {
    std::string path = writeFile("good.yaml", std::string(kBus) + R"(
  - type: lm75
    name: room
    address: 0x49
    temperature: 21.5
    pins: {sda: PIO0_2, scl: PIO0_3, os: PIO0_1}
  - type: pcf8574
    pins: {sda: PIO0_2, scl: PIO0_3, int: PIO0_5}
    leds: [P0, P1]
    buttons: [P4]
  - type: pcf8574
    address: 0x21
    fault: nack
    pins: {sda: PIO0_2, scl: PIO0_3}
)");
    I2cMaster bus; // drives the chip's nets PIO0_2 and PIO0_3
    Pads pads;
    std::unique_ptr<Board> board = Board::load(path, pads.wiring);
    EXPECT_TRUE(pads.warnings.empty());
    // Stops the test here on a wrong count, since the next line indexes the third part.
    ASSERT_EQ(board->parts().size(), 3u);
    // Neither expander has a name in the file: the first is called after its type, and the second
    // gets a number to keep the names distinct.
    EXPECT_EQ(board->parts()[2].name, "pcf8574-2");
    // All three parts name the same SDA and SCL pins, so they make up one bus.
    ASSERT_EQ(board->i2cBuses().size(), 1u);
    EXPECT_EQ(board->i2cBuses()[0].sda, pads.nets[2].get());
    EXPECT_EQ(board->i2cBuses()[0].scl, pads.nets[3].get());
    for (unsigned pin : {2, 3}) {
        Net &n = *pads.nets[pin];
        n.setPull(Net::Pull::kNone); // the pad's pull off: the board's resistor holds it high
        n.settle(0);
        // With the pad's own pull off, a pulled source can come only from the pull-ups: list.
        EXPECT_EQ(n.state().source, Net::Source::kPulled);
    }
    Lm75Sensor *room = board->find<Lm75Sensor>("room");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->converted(), 21.5);
    // The name exists but belongs to an LM75, so asking for another type gives null.
    EXPECT_EQ(board->find<Pcf8574Expander>("room"), nullptr);
    Pcf8574Expander *expander = board->find<Pcf8574Expander>("pcf8574");
    ASSERT_NE(expander, nullptr);
    // P0 and P1 are bits 0 and 1, which make 03h; the button on P4 is bit 4, 10h.
    EXPECT_EQ(expander->leds(), 0x03);
    EXPECT_EQ(expander->buttons(), 0x10);
    EXPECT_EQ(board->find<Pcf8574Expander>("pcf8574-2")->target().fault(), I2cTarget::Fault::kNack);
    // /INT on PIO0_5: a press pulls the chip's pin low.
    expander->press(4, true, 0);
    // No bus transfer is needed: the levels seen start as FF and the press makes them EF, so they
    // differ and /INT is driven low.
    EXPECT_FALSE(pads.nets[5]->level());
}

// Two SPI parts share the clock and the data in; each is framed by its own select.
TEST(BoardFileTest, SpiPartsShareTheirBus) {
    std::string path = writeFile("spi.yaml", R"(parts:
  - type: w25q32
    name: flash
    pins: {sck: PIO0_3, si: PIO0_2, so: PIO0_0, cs: PIO0_1}
  - type: 74hc595
    pins: {ser: PIO0_2, srclk: PIO0_3, rclk: PIO0_4}
)");
    Pads pads;
    std::unique_ptr<Board> board = Board::load(path, pads.wiring);
    EXPECT_TRUE(pads.warnings.empty());
    // One entry for each part, in the order of the file, although SCK and MOSI are shared.
    ASSERT_EQ(board->spiBuses().size(), 2u);
    const Board::SpiBus &flash = board->spiBuses()[0], &leds = board->spiBuses()[1];
    EXPECT_EQ(flash.sck, pads.nets[3].get());
    EXPECT_EQ(flash.mosi, pads.nets[2].get());
    EXPECT_EQ(flash.miso, pads.nets[0].get());
    EXPECT_EQ(flash.select, pads.nets[1].get());
    EXPECT_EQ(leds.sck, pads.nets[3].get());
    EXPECT_EQ(leds.miso, nullptr);
    // The shift register has no chip select; its RCLK, whose rising edge latches the byte, takes
    // that place.
    EXPECT_EQ(leds.select, pads.nets[4].get());
    EXPECT_NE(board->find<SpiFlash25>("flash"), nullptr);
    EXPECT_NE(board->find<ShiftRegister595>("74hc595"), nullptr);
}

TEST(BoardFileTest, MissingPullUpIsAWarning) {
    std::string path = writeFile("no-pull-up.yaml", "pull-ups: [PIO0_2]\nparts:\n"
                                                    "  - type: lm75\n"
                                                    "    pins: {sda: PIO0_2, scl: PIO0_3}\n");
    Pads pads;
    Board::load(path, pads.wiring);
    // Comparing the whole list also shows that PIO0_2, which has its pull-up, gives no warning.
    EXPECT_EQ(pads.warnings, (std::vector<std::string>{
                                 path + ":4: warning: PIO0_3 (I2C SCL) has no pull-up resistor; "
                                        "add it to pull-ups:"}));
}

// The EEPROM's file is named relative to the board file.
TEST(BoardFileTest, FilesRelativeToTheBoardFile) {
    std::string data = std::string(BOARD_TEST_DIR) + "/relative.bin";
    // Removes what an earlier run left, so the contents read below must come from this load.
    std::remove(data.c_str());
    std::string path =
        writeFile("relative.yaml", std::string(kBus) + "  - type: 24c02\n"
                                                       "    pins: {sda: PIO0_2, scl: PIO0_3}\n"
                                                       "    file: relative.bin\n");
    Pads pads;
    // The board is dropped at once, so the file has to be complete without any write to the
    // EEPROM.
    Board::load(path, pads.wiring);
    std::ifstream in(data, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    // A 24C02 holds 256 bytes, and a new file starts erased, all FF. Had the name been taken from
    // another directory, the read would give an empty string and fail here.
    EXPECT_EQ(contents, std::string(256, '\xFF'));
}

} // namespace
} // namespace lpc810board
