// The ISP loader saved mid-command and mid-reply goes on alike after a load.
#include "isp_line.h"
#include "resumes.h"

#include <cmath>

namespace lpc810sim {
namespace {

// The loader on the chip's pads, the test as the host's serial adapter on PIO0_0; every edge
// the loader sends on PIO0_4 is kept. Its state: the loader's, the pads' and flash's.
struct IspBench {
    // Cycles per second of the 12 MHz clock; it converts between the bench's seconds and the
    // scheduler's cycles.
    static constexpr double kHz = 12e6;
    Lpc810 chip;
    IspLine line{chip,
                 [this](uint32_t address) { log.push_back("go " + std::to_string(address)); }};
    std::vector<std::string> log;
    double at = 1e-3; // the host's next bit
    double baud = 115200;

    IspBench() {
        chip.pins().onChange([this](const PinChange &c) {
            // Each edge is logged with its cycle number, so a reply with the right bytes but
            // shifted in time still gives a different log.
            if (c.pin == IspLine::kTxdPin)
                log.push_back(std::to_string(std::llround(c.seconds * kHz)) +
                              (c.level ? " 1" : " 0"));
        });
        line.start(Crp::kNone);
    }
    void bit(bool level) {
        // Runs the chip up to the first cycle at or after the bit's time before the pad changes,
        // so that what was due earlier happens first. A bit at 115200 baud is about 104.17 cycles;
        // `at` keeps the fraction, and the rounding does not add up.
        chip.scheduler().advanceTo(uint64_t(std::ceil(at * kHz)));
        chip.pins().drive(IspLine::kRxdPin, level, at);
        at += 1 / baud;
    }
    void send(const std::string &text) {
        for (char c : text) {
            // One 8N1 character: a low start bit, eight data bits from the lowest up, a high stop
            // bit.
            bit(false);
            for (int i = 0; i < 8; ++i)
                bit((uint8_t(c) >> i) & 1);
            bit(true);
        }
    }
    void wait(double seconds) {
        at += seconds;
        chip.scheduler().advanceTo(uint64_t(std::ceil(at * kHz)));
    }
    void state(StateIo &io) {
        io(chip.scheduler(), chip.pins().net(IspLine::kRxdPin), chip.pins().net(IspLine::kTxdPin));
        // The host's clock and rate are saved too, so its next bit falls where it would have
        // without the break.
        io(chip.flashProgrammer(), chip.flash(), line, at, baud);
    }
};

void synchronise(IspBench &b) {
    b.send("?");
    // "Synchronized" with CR and LF is 14 characters or 140 bits, about 1.2 ms at 115200 baud, so
    // the reply is out before the host goes on.
    b.wait(2e-3);
    b.send("Synchronized\r\n");
    b.wait(2e-3);
    b.send("12000\r\n");
    b.wait(2e-3);
}

TEST(IspState, TheLoaderGoesOnFromMidCommandAndMidReply) {
    const struct {
        const char *name;
        std::function<void(IspBench &)> before, after;
    } cases[] = {
        {"mid-command, in a character",
         [](IspBench &b) {
             synchronise(b);
             b.send("U 23130\r\nP 3 3\r\nE 3 ");
             // '3' is 0x33, sent as 1 1 0 0 1 1 0 0. These four levels are the start bit and data
             // bits 0 to 2; the second half sends bits 3 to 7 and the stop bit.
             for (bool level : {false, true, true, false}) // '3' begun
                 b.bit(level);
         },
         [](IspBench &b) {
             for (bool level : {false, true, true, false, false, true})
                 b.bit(level);
             b.send("\r\n");
             // Outlasts the erase's 100 ms, after which its reply is sent.
             b.wait(0.15);
             b.send("G 0 T\r\n");
             b.wait(2e-3);
         }},
        {"mid-reply, a change of rate waiting for it",
         [](IspBench &b) {
             synchronise(b);
             b.send("B 57600 1\r\n");
             // 0.1 ms is little more than one character at 115200 baud, so the reply is still
             // going out and the new rate is not yet in force.
             b.wait(0.1e-3);
         },
         [](IspBench &b) {
             b.wait(2e-3);
             // The host changes its rate only after the wait, when the loader has sent its reply
             // at the old one.
             b.baud = 57600;
             b.send("J\r\n");
             b.wait(5e-3);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectResumes<IspBench>(c.before, c.after);
    }
}

} // namespace
} // namespace lpc810sim
