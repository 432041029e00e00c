#include "spi_decoder.h"

#include "spi_bench.h"
#include "spi_flash_25.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace lpc810board {
namespace {

using Bytes = std::vector<uint8_t>;

struct Line {
    double seconds;
    std::string text;
};

// The bench's four nets as a Value Change Dump, for sigrok-cli.
class VcdRecorder {
  public:
    explicit VcdRecorder(SpiBench &bus) {
        Net *nets[] = {&bus.sck, &bus.mosi, &bus.miso, &bus.cs};
        const char *names[] = {"sck", "mosi", "miso", "cs"};
        text_ << "$timescale 1 ns $end\n$scope module spi $end\n";
        for (unsigned i = 0; i < 4; ++i)
            text_ << "$var wire 1 " << char('!' + i) << ' ' << names[i] << " $end\n";
        text_ << "$upscope $end\n$enddefinitions $end\n#0\n";
        for (unsigned i = 0; i < 4; ++i) {
            text_ << nets[i]->level() << char('!' + i) << '\n';
            nets[i]->onChange([this, i](bool level, double seconds) {
                text_ << '#' << uint64_t(seconds * 1e9 + 0.5) << '\n'
                      << level << char('!' + i) << '\n';
            });
        }
    }
    void write(const std::string &path) { std::ofstream(path) << text_.str(); }

  private:
    std::ostringstream text_;
};

// What sigrok-cli's SPI decoder makes of a file: the words of one annotation class, in hex.
std::string sigrok(const std::string &vcd, bool cpol, bool cpha, bool lsbFirst,
                   const char *annotation) {
    std::string command =
        "sigrok-cli -i " + vcd +
        " -I vcd -P spi:clk=sck:mosi=mosi:miso=miso:cs=cs:cpol=" + std::to_string(cpol) +
        ":cpha=" + std::to_string(cpha) + ":bitorder=" + (lsbFirst ? "lsb-first" : "msb-first") +
        " -A spi=" + annotation + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string words;
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        std::string l = line;
        if (!words.empty())
            words += ' ';
        words.append(l.rfind("spi-1: ", 0) == 0 ? l.substr(7, 2) : "[" + l + "]");
    }
    for (char &c : words)
        c = char(std::tolower(c));
    return words;
}

struct SpiDecoderTest : ::testing::Test {
    std::vector<Line> lines;
    BusLog log() {
        return [this](double seconds, const std::string &text) {
            lines.push_back({seconds, text});
        };
    }
};

// Every mode and bit order, against a slave on MISO that keeps to the mode too; the waveform
// decoded by sigrok-cli gives the same words.
TEST_F(SpiDecoderTest, ModesAndBitOrders) {
    const struct {
        bool cpol, cpha, lsbFirst;
    } rows[] = {
        {false, false, false}, {false, true, false}, {true, false, false},
        {true, true, false},   {false, false, true}, {true, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.cpol) + std::to_string(r.cpha) + std::to_string(r.lsbFirst));
        lines.clear();
        SpiBench bus(r.cpol, r.cpha);
        bus.lsbFirst = r.lsbFirst;
        VcdRecorder vcd(bus);
        SpiDecoder decoder(bus.sck, bus.mosi, &bus.miso, bus.cs, {r.cpol, r.cpha, r.lsbFirst},
                           log());
        bus.wait();
        double first = bus.clock.now();
        bus.transfer({0x9F, 0x01, 0x80}, {0x00, 0xA5, 0x5A});
        double second = bus.clock.now();
        bus.transfer({0x3C}, {0xC3});
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_DOUBLE_EQ(lines[0].seconds, first);
        EXPECT_EQ(lines[0].text, "spi PIO0_3 mosi 9f 01 80 miso 00 a5 5a");
        EXPECT_DOUBLE_EQ(lines[1].seconds, second);
        EXPECT_EQ(lines[1].text, "spi PIO0_3 mosi 3c miso c3");

        std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-spi.vcd";
        vcd.write(path);
        EXPECT_EQ(sigrok(path, r.cpol, r.cpha, r.lsbFirst, "mosi-data"), "9f 01 80 3c");
        EXPECT_EQ(sigrok(path, r.cpol, r.cpha, r.lsbFirst, "miso-data"), "00 a5 5a c3");
        std::remove(path.c_str());
    }
}

// The flash answering in modes 0 and 3, as the bus log shows it.
TEST_F(SpiDecoderTest, TheFlashsJedecId) {
    for (bool mode3 : {false, true}) {
        lines.clear();
        SpiBench bus(mode3, mode3);
        SpiFlash25 flash(bus.sck, bus.mosi, bus.miso, bus.cs, bus.clock);
        SpiDecoder decoder(bus.sck, bus.mosi, &bus.miso, bus.cs, {mode3, mode3, false}, log());
        bus.transfer({0x9F, 0, 0, 0});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "spi PIO0_3 mosi 9f 00 00 00 miso ff ef 40 16");
    }
}

// Only whole words count; clocks while the select is high are not the bus's; without MISO the
// line has MOSI alone.
TEST_F(SpiDecoderTest, WholeWordsWhileSelected) {
    SpiBench bus;
    SpiDecoder decoder(bus.sck, bus.mosi, nullptr, bus.cs, {}, log());
    bus.word(0xFF, -1, 3); // not selected
    bus.select();
    bus.word(0x12);
    bus.word(0xFF, -1, 5); // cut short by the select
    bus.deselect();
    bus.select(); // no word at all
    bus.word(0xFF, -1, 7);
    bus.deselect();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "spi PIO0_3 mosi 12");
}

} // namespace
} // namespace lpc810board
