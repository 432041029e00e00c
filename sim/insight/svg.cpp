/*
 * Records the pin changes of a run as they happen and writes them out as SVG text on request. The
 * constructor notes the time and levels to start from and registers the listener; received() then
 * searches the recorded changes for the start edge of the first character. write() lays out the
 * overview and, if that edge was found, the zoomed character below it. Both draw their waves with
 * trace(), which replays the changes in time order from the initial levels.
 */
#include "svg.h"

#include <cmath>

namespace lpc810sim {

namespace {

constexpr double kWidth = 1000, kLabels = 140, kRight = 20;
// SVG's y grows downwards, so the high level has the smaller offset.
constexpr double kTrack = 34, kHigh = 6, kLow = 24; // a track's height, its levels' offsets
constexpr const char *kStyle =
    "<style>text{font-family:monospace;font-size:12px;fill:#222}"
    ".title{font-size:14px;font-weight:bold}.wave{fill:none;stroke:#0a7a3a;stroke-width:1.5}"
    ".grid{stroke:#ccc;stroke-width:1}.cell{stroke:#999;stroke-dasharray:3,3}"
    ".small{font-size:10px;fill:#555}.mark{fill:#f0a030;fill-opacity:0.5}</style>\n";

// A step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks over `span`.
double tickStep(double span, double ticks) {
    // The step is rounded up: a span of 3 with 8 ticks gives raw 0.375 and power 0.1, so 0.5 is
    // returned. The span must be above zero for the logarithm.
    double raw = span / ticks, power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

// "250 ms", "1.5 s", "40 us"
std::string timeLabel(double seconds, double step) {
    // The step picks the unit, not the value, so that labels along one axis agree: 1.5 s at a step
    // of 0.5 reads "1500 ms".
    const char *unit = "s";
    double scale = 1;
    if (step < 1e-6)
        unit = "ns", scale = 1e9;
    else if (step < 1e-3)
        unit = "us", scale = 1e6;
    else if (step < 1)
        unit = "ms", scale = 1e3;
    char text[32];
    std::snprintf(text, sizeof text, "%g %s", std::round(seconds * scale * 1e3) / 1e3, unit);
    return text;
}

} // namespace

TimingPicture::TimingPicture(Simulator &sim, double baud, const FrameFormat &format)
    : sim_(sim), baud_(baud), format_(format), start_(sim.seconds()),
      initial_(sim.chip().pins().levels()) {
    // The listener holds `this`, so the object has to stay at its address while the chip runs.
    sim.chip().pins().onChange([this](const PinChange &c) { changes_.push_back(c); });
}

void TimingPicture::received(uint8_t byte, double seconds) {
    if (first_)
        return;
    // Its start edge is the first fall on the line from one frame's length before the sample.
    double from = seconds - format_.bits() / baud_;
    // The changes are in time order, so the first match is the earliest. Without a match first_
    // stays empty and the next byte received gets a try.
    for (const PinChange &c : changes_)
        if (c.pin == Simulator::kTerminalPin && !c.level && c.seconds >= from) {
            first_ = Character{byte, c.seconds};
            return;
        }
}

std::string TimingPicture::trace(unsigned pin, double from, double to, double x0, double x1,
                                 double yHigh, double yLow) const {
    // `to` must be later than `from`, or this divides by zero.
    double scale = (x1 - x0) / (to - from);
    // The level at `from` is the initial one with the pin's changes up to then applied.
    bool level = (initial_ >> pin) & 1;
    auto it = changes_.begin();
    for (; it != changes_.end() && it->seconds <= from; ++it)
        if (it->pin == pin)
            level = it->level;
    auto y = [&](bool l) { return l ? yHigh : yLow; };
    char text[64];
    std::snprintf(text, sizeof text, "M%.1f,%.1f", x0, y(level));
    std::string path = text;
    // Changes within one pixel column draw as one mark: a step, or a bar where there are more.
    long column = -1;
    unsigned inColumn = 0;
    auto flush = [&] {
        if (inColumn == 0)
            return;
        // Columns count from x0 in whole units. The H runs at the level the path was left on;
        // three changes in column 100 that end high then give "H240.0V6.0V24.0V6.0" for x0 140 and
        // levels at 6 and 24.
        double x = x0 + double(column);
        if (inColumn == 1)
            std::snprintf(text, sizeof text, "H%.1fV%.1f", x, y(level));
        else
            std::snprintf(text, sizeof text, "H%.1fV%.1fV%.1fV%.1f", x, yHigh, yLow, y(level));
        path += text;
        inColumn = 0;
    };
    for (; it != changes_.end() && it->seconds <= to; ++it) {
        if (it->pin != pin)
            continue;
        long c = std::lround((it->seconds - from) * scale);
        // The flush has to come before `level` is updated, because it draws the level the previous
        // column ended on.
        if (c != column)
            flush();
        column = c;
        level = it->level;
        ++inColumn;
    }
    flush();
    // Carries the last level on to the right edge.
    std::snprintf(text, sizeof text, "H%.1f", x1);
    return path + text;
}

void TimingPicture::writeOverview(FILE *out, double top) const {
    const Lpc810 &chip = sim_.chip();
    // A run of no length still gets a microsecond of axis, which keeps the divisions by to - from
    // and the tick step valid.
    double from = start_, to = std::max(sim_.seconds(), start_ + 1e-6);
    double x0 = kLabels, x1 = kWidth - kRight;
    std::fprintf(out, "<text class=\"title\" x=\"10\" y=\"%.0f\">Pins over the run</text>\n",
                 top + 16);
    top += 28;
    double bottom = top + Swm::kPins * kTrack;
    double step = tickStep(to - from, 8);
    // t is a running sum, so the small tolerance keeps a tick that falls right on the end from
    // being lost to rounding.
    for (double t = 0; from + t <= to + step * 1e-9; t += step) {
        double x = x0 + t * (x1 - x0) / (to - from);
        std::fprintf(
            out,
            "<line class=\"grid\" x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\"/>\n"
            "<text class=\"small\" x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%s</text>\n",
            x, top, x, bottom, x, bottom + 14, timeLabel(from + t, step).c_str());
    }
    if (first_) { // where the zoomed character is
        double x = x0 + (first_->start - from) * (x1 - x0) / (to - from);
        // True to scale a character can be too thin to see: 10 bits at 115200 baud in a one-second
        // run take 0.07 of the 840 units. It gets at least 8, and the shift by 4 below centres
        // that minimum on the start edge.
        double width = std::max(8.0, format_.bits() / baud_ * (x1 - x0) / (to - from));
        std::fprintf(
            out, "<rect class=\"mark\" x=\"%.1f\" y=\"%.0f\" width=\"%.1f\" height=\"%.0f\"/>\n",
            x - 4, top + Simulator::kTerminalPin * kTrack, width, kTrack - 4);
    }
    // The function beside each pin is the one assigned when the picture is written, not at the
    // start of the run.
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        double y = top + pin * kTrack;
        std::fprintf(out,
                     "<text x=\"10\" y=\"%.0f\">PIO0_%u</text>"
                     "<text class=\"small\" x=\"70\" y=\"%.0f\">%s</text>\n"
                     "<path class=\"wave\" d=\"%s\"/>\n",
                     y + kLow - 2, pin, y + kLow - 2, functionName(chip.swm().function(pin)),
                     trace(pin, from, to, x0, x1, y + kHigh, y + kLow).c_str());
    }
}

void TimingPicture::writeFrame(FILE *out, double top, const Character &c) const {
    double bit = 1 / baud_;
    unsigned bits = format_.bits();
    // One bit time of line is shown on either side of the frame. A 10-bit frame spans 12 bit
    // times, 70 units each, and its start edge is at x 210.
    double from = c.start - bit, to = c.start + (bits + 1) * bit;
    double x0 = kLabels, x1 = kWidth - kRight, scale = (x1 - x0) / (to - from);
    char shown[8] = "";
    // '<' and '&' would be read as markup in the SVG, so they are shown by their hex value alone,
    // as are unprintable bytes.
    if (c.byte >= 0x20 && c.byte < 0x7F && c.byte != '<' && c.byte != '&')
        std::snprintf(shown, sizeof shown, " '%c'", c.byte);
    std::fprintf(out,
                 "<text class=\"title\" x=\"10\" y=\"%.0f\">One character on PIO0_%u at %.6f s: "
                 "0x%02X%s, %u data bits LSB first, %g baud</text>\n",
                 top + 16, Simulator::kTerminalPin, c.start, c.byte, shown, format_.dataBits,
                 baud_);
    top += 44;
    // Bit k is the level expected in cell k, worked out from the byte; the wave below comes from
    // the recorded changes.
    uint32_t levels = format_.levels(c.byte);
    // Runs one past the last bit to draw the line that closes its cell.
    for (unsigned k = 0; k <= bits; ++k) {
        double x = x0 + (bit + k * bit) * scale;
        std::fprintf(out,
                     "<line class=\"cell\" x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\"/>\n", x,
                     top - 16, x, top + kTrack);
        if (k == bits)
            break;
        char name[16];
        bool parity = format_.parity != FrameFormat::Parity::None;
        // With 8 data bits cells 1 to 8 are D0 to D7, and cell 9 is the parity bit if there is
        // one, else a stop bit.
        if (k == 0)
            std::snprintf(name, sizeof name, "start");
        else if (k <= format_.dataBits)
            std::snprintf(name, sizeof name, "D%u", k - 1);
        else
            std::snprintf(name, sizeof name,
                          parity && k == format_.dataBits + 1 ? "parity" : "stop");
        double mid = x + bit * scale / 2;
        std::fprintf(out,
                     "<text class=\"small\" x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%s</text>"
                     "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%u</text>\n",
                     mid, top - 4, name, mid, top + kTrack + 14, (levels >> k) & 1);
    }
    std::fprintf(out,
                 "<text x=\"10\" y=\"%.0f\">PIO0_%u</text>\n<path class=\"wave\" d=\"%s\"/>\n"
                 "<text class=\"small\" x=\"%.1f\" y=\"%.0f\">%s per bit</text>\n",
                 top + kLow - 2, Simulator::kTerminalPin,
                 trace(Simulator::kTerminalPin, from, to, x0, x1, top + kHigh, top + kLow).c_str(),
                 x0, top + kTrack + 32, timeLabel(bit, bit).c_str());
}

void TimingPicture::write(FILE *out) const {
    // The 28 for the title and 30 for the time labels must match the offsets in writeOverview()
    // and the frame's top below: six pins give 262, or 402 with the character.
    double height = 28 + Swm::kPins * kTrack + 30 + (first_ ? 140 : 0);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\">\n%s<rect width=\"100%%\" height=\"100%%\" "
                 "fill=\"#fff\"/>\n",
                 kWidth, height, kWidth, height, kStyle);
    writeOverview(out, 0);
    if (first_)
        writeFrame(out, 28 + Swm::kPins * kTrack + 30, *first_);
    std::fprintf(out, "</svg>\n");
}

} // namespace lpc810sim
