/*
 * Checks that simulated I2C and SPI parts carry on from a state saved while something is still
 * under way: a write cycle, a half-sent byte, an edge not yet passed on. Each fixture owns a
 * clock, nets and parts, writes what can be observed into one log, and passes everything that must
 * survive to `state`. Three tests hand expectResumes the steps that lead up to the save and those
 * that follow it. The last calls savedState and loadState itself, between two boards with files of
 * their own, and looks at what the load writes there.
 */
#include "board_file.h"
#include "i2c_master.h"
#include "pcf8574_expander.h"
#include "resumes.h"
#include "shift_register_595.h"
#include "spi_bench.h"
#include "spi_flash_25.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace lpc810board {
namespace {

using lpc810sim::expectResumes;

// Nine decimals keep nanoseconds apart, so that the 74HC595's delays of 19 and 20 ns give
// different entries.
std::string entry(double seconds, const std::string &text) {
    char time[32];
    std::snprintf(time, sizeof time, "%.9f ", seconds);
    return time + text;
}

std::string boardFile(const std::string &name, const std::string &text) {
    std::string path = std::string(BOARD_TEST_DIR) + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a board loads the path. An existing file of that name is overwritten.
    std::ofstream(path) << text;
    return path;
}

// The values come out in decimal: 0x0F is logged as "15 ".
std::string bytes(const std::vector<uint8_t> &v) {
    std::string s;
    for (uint8_t b : v)
        s += std::to_string(b) + " ";
    return s;
}

// The parts of a board file on an I2C master's bus, with PIO0_4 for OS or /INT; the bus is
// traced, and the log has the trace, PIO0_4's changes and what the master reads.
struct I2cBoard {
    I2cMaster m;
    Net pin4{"PIO0_4", Net::Pull::kUp, true, [](const std::string &) {}};
    std::vector<std::string> log;
    // Declared last so that it is destroyed first, while the nets its parts are attached to still
    // exist.
    std::unique_ptr<Board> board;

    explicit I2cBoard(const std::string &file) {
        // Any name but the two bus pins gives pin4. The lambdas hold `this`, so the fixture must
        // stay where it was built.
        BoardWiring wiring{[this](const std::string &pin) -> Net & {
                               return pin == "PIO0_2" ? m.sda : pin == "PIO0_3" ? m.scl : pin4;
                           },
                           m.clock, [](const std::string &) {},
                           [this](const std::string &p) { log.push_back(p); }};
        board = Board::load(file, wiring);
        board->traceBuses([this](double s, const std::string &t) { log.push_back(entry(s, t)); });
        // Attached after the load, so PIO0_4's changes during it are not in the log.
        pin4.onChange(
            [this](bool level, double s) { log.push_back(entry(s, level ? "4 high" : "4 low")); });
    }
    void read(uint8_t address, size_t n) { log.push_back("read " + bytes(m.read(address, n))); }
    void write(uint8_t address, const std::vector<uint8_t> &b) {
        log.push_back(m.write(address, b) ? "acked" : "refused");
    }
    // Saving and loading both go through here, so the order is the same for both. The log is no
    // part of the state.
    void state(lpc810sim::StateIo &io) {
        io(m.clock, m.sda, m.scl, pin4);
        board->state(io);
    }
};

// The brace stays open: a case adds its own pin, such as os or int, and closes it.
const char *const kI2cPins = "    pins: {sda: PIO0_2, scl: PIO0_3";

TEST(PartState, I2cPartsGoOnFromWhereTheyWere) {
    std::string eeprom = std::string("pull-ups: [PIO0_2, PIO0_3]\nparts:\n  - type: 24c02\n") +
                         "    name: eeprom\n" + kI2cPins + "}\n";
    const struct {
        const char *name;
        std::string board;
        std::function<void(I2cBoard &)> before, after;
    } cases[] = {
        {"an EEPROM in its write cycle", eeprom,
         [](I2cBoard &b) {
             // Word address 0x10, then three data bytes; the save comes 1 ms into the write cycle
             // that follows.
             b.write(0x50, {0x10, 1, 2, 3});
             b.m.wait(1e-3);
         },
         [](I2cBoard &b) {
             // Acknowledge polling: an address without data is refused while the cycle runs, so
             // the log shows to the millisecond when it ends.
             for (int i = 0; i < 6; ++i) {
                 b.write(0x50, {});
                 b.m.wait(1e-3);
             }
             // Starts one below the data, so the five bytes read are 0x0F to 0x13: the three
             // written and a neighbour on each side.
             b.write(0x50, {0x0F});
             b.read(0x50, 5);
         }},
        {"an EEPROM in mid-byte", eeprom,
         [](I2cBoard &b) {
             b.m.start();
             b.m.writeByte(0xA0);
             b.m.writeByte(0x30);
             // The first three bits of a data byte for 0x30. With the five sent after the save
             // they make 10100110, 0xA6, which the read at the end logs as 166.
             for (bool bit : {true, false, true})
                 b.m.bit(bit);
         },
         [](I2cBoard &b) {
             for (bool bit : {false, false, true, true, false})
                 b.m.bit(bit);
             // Sending a 1 releases SDA for the ninth clock, so a low level here is the part's
             // acknowledge.
             b.log.push_back(b.m.bit(true) ? "nack" : "ack");
             b.m.stop();
             b.m.wait(6e-3);
             b.write(0x50, {0x30});
             b.read(0x50, 2);
         }},
        {"an LM75 between conversions, OS on its way",
         std::string("pull-ups: [PIO0_2, PIO0_3]\nparts:\n  - type: lm75\n    name: t\n") +
             "    temperature: [[0, 25], [1, 35]]\n" + kI2cPins + ", os: PIO0_4}\n",
         [](I2cBoard &b) {
             // Register 3 is the upper limit, 30 degrees, and register 2 the hysteresis, 28. The
             // temperature goes from 25 at 0 s to 35 at 1 s, so it passes the limit only after the
             // save at about 0.23 s.
             b.write(0x48, {3, 30, 0});
             b.write(0x48, {2, 28, 0});
             b.m.wait(0.23);
         },
         [](I2cBoard &b) {
             b.m.wait(0.6);
             b.write(0x48, {0});
             b.read(0x48, 2);
             b.write(0x48, {1, 0x02}); // interrupt mode
             b.m.wait(0.4);
             // The pointer is still 1 from the write before, so this reads the configuration, not
             // the temperature.
             b.read(0x48, 2);
         }},
        {"a PCF8574 with /INT low and a button's press and release to come",
         std::string("pull-ups: [PIO0_2, PIO0_3]\nparts:\n  - type: pcf8574\n    name: io\n") +
             "    buttons: [P5]\n" + kI2cPins + ", int: PIO0_4}\n",
         [](I2cBoard &b) {
             // P5 is written low here, so the button could not change its level until the 0xF0
             // after the save lets it go high.
             b.write(0x20, {0x0F});
             auto *io = b.board->find<Pcf8574Expander>("io");
             io->pressAt(5, true, b.m.clock.now() + 1e-3);
             io->pressAt(5, false, b.m.clock.now() + 3e-3);
         },
         [](I2cBoard &b) {
             b.read(0x20, 1);
             b.write(0x20, {0xF0});
             // Bus time aside, this is 1.5 ms after the save, between the press at 1 ms and the
             // release at 3 ms: 0xF0 without P5 reads 0xD0, logged as 208. After 2 ms more it is
             // 0xF0 again, 240.
             b.m.wait(1.5e-3);
             b.read(0x20, 1);
             b.m.wait(2e-3);
             b.read(0x20, 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectResumes<I2cBoard>(c.before, c.after, boardFile("state.yaml", c.board));
    }
}

// A W25Q32 and a 74HC595 (RCLK on PIO0_4) on a bench's SPI bus, traced.
struct SpiBoard {
    SpiBench spi;
    Net pin4{"PIO0_4", Net::Pull::kUp, true, [](const std::string &) {}};
    std::vector<std::string> log;
    std::unique_ptr<Board> board;

    explicit SpiBoard(const std::string &file) {
        BoardWiring wiring{[this](const std::string &pin) -> Net & {
                               return pin == "PIO0_0"   ? spi.sck
                                      : pin == "PIO0_1" ? spi.mosi
                                      : pin == "PIO0_2" ? spi.miso
                                      : pin == "PIO0_3" ? spi.cs
                                                        : pin4;
                           },
                           spi.clock, [](const std::string &) {},
                           [this](const std::string &p) { log.push_back(p); }};
        board = Board::load(file, wiring);
        board->traceBuses([this](double s, const std::string &t) { log.push_back(entry(s, t)); });
    }
    void transfer(const std::vector<uint8_t> &out) { log.push_back(bytes(spi.transfer(out))); }
    void state(lpc810sim::StateIo &io) {
        io(spi.clock, spi.sck, spi.mosi, spi.miso, spi.cs, pin4);
        board->state(io);
    }
};

// Saved with the flash busy erasing and a page programmed, and in mid-instruction.
TEST(PartState, SpiFlashGoesOnErasingAndReading) {
    // The 74HC595 shares SCK and MOSI and has no select, so the flash's traffic shifts through it
    // too. Nothing here drives its RCLK.
    std::string file =
        boardFile("spi-state.yaml", "parts:\n  - type: w25q32\n    name: flash\n"
                                    "    pins: {sck: PIO0_0, si: PIO0_1, so: PIO0_2, cs: PIO0_3}\n"
                                    "  - type: 74hc595\n    name: leds\n    pins: {ser: PIO0_1, "
                                    "srclk: PIO0_0, rclk: PIO0_4}\n");
    // Write enable (0x06) comes before each program or erase, as the flash drops it after one. The
    // page at 0x001000 gets DE AD, then its sector's erase (0x20) is 5 ms old at the save.
    auto program = [](SpiBoard &b) {
        b.transfer({0x06});
        b.transfer({0x02, 0x00, 0x10, 0x00, 0xDE, 0xAD});
        b.spi.wait(1e-3);
        b.transfer({0x06});
        b.transfer({0x20, 0x00, 0x10, 0x00});
        b.spi.wait(5e-3);
    };
    auto read = [](SpiBoard &b) {
        // Reads the status register every 10 ms, so the log shows how long the erase stays busy;
        // the last transfer reads the two bytes that held DE AD.
        for (int i = 0; i < 6; ++i) {
            b.transfer({0x05, 0});
            b.spi.wait(10e-3);
        }
        b.transfer({0x03, 0x00, 0x10, 0x00, 0, 0});
    };
    expectResumes<SpiBoard>(program, read, file);
    // Mid-read, with the bus trace's transaction open.
    expectResumes<SpiBoard>(
        [](SpiBoard &b) {
            b.transfer({0x06});
            b.transfer({0x02, 0x00, 0x20, 0x00, 0x5A});
            b.spi.wait(1e-3);
            b.spi.select();
            b.spi.word(0x03);
            b.spi.word(0x00);
            // These are levels of SCK, not data bits: low twice, then one rising edge, with MOSI
            // still 0. The save thus finds SCK high and 17 bits taken in: the opcode, one address
            // byte and one bit more.
            for (bool bit : {false, false, true})
                b.spi.sckOut.set(SpiBench::level(bit), b.spi.clock.now()), b.spi.wait();
        },
        [](SpiBoard &b) {
            b.spi.sckOut.set(SpiBench::level(false), b.spi.clock.now());
            // Nine address bits are in, so 15 of these 24 complete address 0x000000 and the data
            // starts at the second word's last bit. The logged words are therefore not aligned
            // with the flash's bytes.
            for (uint8_t w : {0x00, 0x00, 0x00})
                b.log.push_back(std::to_string(b.spi.word(w)));
            b.spi.deselect();
            b.transfer({0x03, 0x00, 0x20, 0x00, 0});
        },
        file);
}

// A 74HC595 with QH' and outputs wired, saved between a clock edge and the change it makes.
struct Register595 {
    SpiBench spi;
    Net rclk{"RCLK", Net::Pull::kDown, false, [](const std::string &) {}};
    Net qh{"QH'", Net::Pull::kNone, false, [](const std::string &) {}};
    std::array<std::unique_ptr<Net>, 8> q;
    std::unique_ptr<ShiftRegister595> part;
    Net::Driver &rclkOut = rclk.attach("master", Net::Kind::kPushPull);
    std::vector<std::string> log;

    Register595() {
        ShiftRegister595::Nets nets{spi.mosi, spi.sck, rclk};
        nets.qhPrime = &qh;
        for (unsigned i = 0; i < 8; ++i) {
            q[i] = std::make_unique<Net>(std::string(1, char('A' + i)), Net::Pull::kNone, false,
                                         [](const std::string &) {});
            nets.q[i] = q[i].get();
            // Attached before the part is built, so changes made by its construction are logged as
            // well.
            q[i]->onChange([this, i](bool l, double s) {
                char text[8];
                std::snprintf(text, sizeof text, "Q%u %d", i, l);
                log.push_back(entry(s, text));
            });
        }
        qh.onChange([this](bool l, double s) { log.push_back(entry(s, l ? "QH' 1" : "QH' 0")); });
        part = std::make_unique<ShiftRegister595>(nets, spi.clock);
    }
    void state(lpc810sim::StateIo &io) {
        io(spi.clock, spi.sck, spi.mosi, rclk, qh);
        for (auto &n : q)
            io(*n);
        part->state(io);
    }
};

TEST(PartState, ShiftRegisterChangesOnTheirWayArriveAfterALoad) {
    expectResumes<Register595>(
        [](Register595 &b) {
            // Seven bits, 1010010, are in when RCLK rises, so 0x52 is latched and Q1, Q4 and Q6
            // are to go high. The SCK edge comes second, or the latch would take the shifted
            // value; it brings a 1 to QH. Without a wait, both changes are still pending at the
            // save.
            b.spi.word(0xA5, -1, 7);
            b.rclkOut.set(Net::Drive::kHigh, b.spi.clock.now());    // the outputs in 20 ns
            b.spi.sckOut.set(Net::Drive::kHigh, b.spi.clock.now()); // QH' in 19 ns
        },
        [](Register595 &b) {
            b.spi.wait();
            // RCLK was left high and must fall first, or the later kHigh would be no edge and
            // latch nothing.
            b.rclkOut.set(Net::Drive::kLow, b.spi.clock.now());
            // SCK was left high too, so the first bit makes no rising edge and only seven are
            // shifted. The register still ends as 0x3C, since the bit shifted in just before the
            // save was a 0.
            b.spi.word(0x3C);
            b.rclkOut.set(Net::Drive::kHigh, b.spi.clock.now());
            b.spi.wait();
        });
}

std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector, which the size checks then catch.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A load writes a part's file with the memory it loads.
TEST(PartState, ALoadWritesThePartsFiles) {
    std::string dir = std::string(BOARD_TEST_DIR) + "/";
    auto eeprom = [&](const std::string &tag) {
        // A file left by an earlier run would be loaded as the part's memory, so each board starts
        // without one.
        std::remove((dir + "state-" + tag + ".bin").c_str());
        return boardFile("state-" + tag + ".yaml",
                         std::string("pull-ups: [PIO0_2, PIO0_3]\nparts:\n  - type: 24c02\n") +
                             "    name: e\n    file: state-" + tag + ".bin\n" + kI2cPins + "}\n");
    };
    I2cBoard a(eeprom("a")), b(eeprom("b"));
    a.write(0x50, {0x40, 7, 8, 9});
    a.m.wait(1e-3); // in the write cycle: the file holds the memory before it
    lpc810sim::loadState(b, lpc810sim::savedState(a));
    // The write is still pending in the loaded state, so b's file is blank too; the rest of the
    // cycle then runs on b's clock and puts the data into b's file.
    EXPECT_EQ(fileBytes(dir + "state-b.bin"), std::vector<uint8_t>(256, 0xFF));
    b.m.wait(5e-3);
    std::vector<uint8_t> file = fileBytes(dir + "state-b.bin");
    // Stops the test before the iterators below could run past a short file.
    ASSERT_EQ(file.size(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 0x40, file.begin() + 0x43),
              (std::vector<uint8_t>{7, 8, 9}));

    // The flash writes the sectors that differ: the page the loading board had programmed
    // goes back to blank, the saving board's page comes.
    auto flash = [&](const std::string &tag) {
        std::remove((dir + "state-" + tag + ".bin").c_str());
        return boardFile("state-" + tag + ".yaml",
                         "parts:\n  - type: w25q32\n    name: flash\n    file: state-" + tag +
                             ".bin\n    pins: {sck: PIO0_0, si: PIO0_1, so: PIO0_2, cs: PIO0_3}\n");
    };
    SpiBoard fa(flash("fa")), fb(flash("fb"));
    // `page` is the middle address byte: 0x10 programs at 0x001000 on fa, 0x20 at 0x002000 on fb.
    for (auto [board, page] : {std::pair{&fa, 0x10}, std::pair{&fb, 0x20}}) {
        board->transfer({0x06});
        board->transfer({0x02, 0x00, uint8_t(page), 0x00, 0xDE, 0xAD});
        board->spi.wait(1e-3);
    }
    lpc810sim::loadState(fb, lpc810sim::savedState(fa));
    file = fileBytes(dir + "state-fb.bin");
    ASSERT_EQ(file.size(), size_t(SpiFlash25::kBytes));
    EXPECT_EQ(file, fileBytes(dir + "state-fa.bin"));
    // Equal files alone would not tell which board's content won: fa's byte must have come and
    // fb's own 0xDE must be gone.
    EXPECT_EQ(file[0x1000], 0xDE);
    EXPECT_EQ(file[0x2000], 0xFF);
}

} // namespace
} // namespace lpc810board
