// The timing picture of the demo's first greeting: the character it zooms in on is the first
// the terminal received, drawn from its start edge with the levels of its bits.
#include "svg.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

TEST(TimingPicture, ZoomsInOnTheFirstCharacterWithItsBits) {
    Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/section-table.elf");
    Simulator sim(image);
    TimingPicture picture(sim, 115200, FrameFormat{});
    double firstFall = -1;
    sim.chip().pins().onChange([&](const PinChange &c) {
        if (c.pin == Simulator::kTerminalPin && !c.level && firstFall < 0)
            firstFall = c.seconds;
    });
    sim.attachTerminal(115200, FrameFormat{},
                       Terminal::Hooks{[&](uint8_t b, double s) { picture.received(b, s); },
                                       [](Terminal::Error, double) {}});
    sim.run(1.1);
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    picture.write(out);
    std::fclose(out);
    std::string svg(text, size);
    std::free(text);

    ASSERT_GT(firstFall, 0);
    size_t title = svg.find("One character on PIO0_4 at ");
    ASSERT_NE(title, std::string::npos);
    EXPECT_NEAR(std::stod(svg.substr(title + 27)), firstFall, 1e-6);
    EXPECT_NE(svg.find(" s: 0x48 'H', 8 data bits LSB first, 115200 baud", title),
              std::string::npos);
    // The levels under the bit cells: start, 0x48 from bit 0 up, stop.
    std::string bits;
    const std::string cell = "text-anchor=\"middle\">";
    for (size_t at = svg.find(cell, title); at != std::string::npos; at = svg.find(cell, at + 1))
        if (svg.compare(at + cell.size() + 1, 7, "</text>") == 0)
            bits += svg[at + cell.size()];
    EXPECT_EQ(bits, "0000100101");
    // The zoomed line is idle high before the start bit: its first step goes down.
    size_t path = svg.rfind("d=\"M");
    ASSERT_GT(path, title);
    std::string idle =
        svg.substr(svg.find(',', path) + 1, svg.find('H', path) - svg.find(',', path) - 1);
    size_t step = svg.find('V', path);
    EXPECT_GT(std::stod(svg.substr(step + 1)), std::stod(idle)) << "down is further from the top";
}

} // namespace
} // namespace lpc810sim
