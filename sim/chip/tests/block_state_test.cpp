#include "acmp.h"
#include "i2c.h"
#include "resumes.h"
#include "sct.h"
#include "spi.h"

#include <cstdio>

namespace lpc810sim {
namespace {

std::string entry(const char *what, double cycle, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %s %u", cycle, what, value);
    return text;
}

// A block on its own with its scheduler: the test reaches its registers, and the log keeps its
// interrupt line, its outputs and what the test reads.
struct Bench {
    Scheduler scheduler;
    Notes notes;
    std::vector<std::string> log;
    Peripheral *block = nullptr;

    void watch(Peripheral &b, Line &irq) {
        block = &b;
        b.reset();
        irq.connect([this](bool level, double c) { log.push_back(entry("irq", c, level)); });
    }
    void wr(uint32_t offset, uint32_t value) { block->write(offset, 4, value); }
    void rd(uint32_t offset) {
        uint32_t v = 0;
        block->read(offset, 4, v);
        log.push_back(entry("read", double(scheduler.now()), v));
    }
    void at(uint64_t cycle) { scheduler.advanceTo(cycle); }
};

// I2C0 on a bus of its own: its outputs come back as its inputs, and the bench, as a slave
// would, can hold SCL low between two cycles.
struct I2cBench : Bench {
    I2c i2c{scheduler, notes};
    bool held = false;
    Event hold{scheduler, [this](uint64_t c) { stretch(true, c); }};
    Event let{scheduler, [this](uint64_t c) { stretch(false, c); }};

    I2cBench() {
        watch(i2c, i2c.irq);
        i2c.sda.connect([this](bool, double c) { follow(c); });
        i2c.scl.connect([this](bool, double c) { follow(c); });
    }
    void stretch(bool on, uint64_t cycle) {
        held = on;
        follow(double(cycle));
    }
    void follow(double cycle) {
        bool sda = i2c.sda.level(), scl = i2c.scl.level() && !held;
        log.push_back(entry("bus", cycle, sda << 1 | scl));
        i2c.setInputs(sda, scl);
    }
    void state(StateIo &io) { io(scheduler, i2c, held, hold, let); }
};

constexpr uint32_t I2C_CFG = 0x00, I2C_STAT = 0x04, I2C_INTENSET = 0x08, I2C_DIV = 0x14,
                   I2C_MSTCTL = 0x20, I2C_MSTDAT = 0x28, I2C_SLVCTL = 0x40, I2C_SLVADR0 = 0x48;

// Saved in mid-byte: while the bench stretches the clock, and while the chip's own slave
// stretches it waiting for the firmware.
TEST(BlockState, I2cGoesOnFromMidByte) {
    const struct {
        const char *name;
        std::function<void(I2cBench &)> before, after;
    } cases[] = {
        {"stretched by the bus",
         [](I2cBench &b) {
             b.wr(I2C_DIV, 1);
             b.wr(I2C_CFG, 1);
             b.wr(I2C_INTENSET, 1);
             b.wr(I2C_MSTDAT, 0xA0);
             b.wr(I2C_MSTCTL, 2);
             b.hold.schedule(75);
             b.let.schedule(420);
             b.at(150);
         },
         [](I2cBench &b) {
             b.at(900);
             b.rd(I2C_STAT);
             b.wr(I2C_MSTCTL, 4);
             b.at(1200);
             b.rd(I2C_STAT);
         }},
        {"to its own slave",
         [](I2cBench &b) {
             b.wr(I2C_SLVADR0, 0x50 << 1);
             b.wr(I2C_CFG, 3);
             b.wr(I2C_INTENSET, 1u << 8);
             b.wr(I2C_MSTDAT, 0xA0);
             b.wr(I2C_MSTCTL, 2);
             b.at(120);
         },
         [](I2cBench &b) {
             b.at(400);
             b.rd(I2C_STAT);
             b.wr(I2C_SLVCTL, 1);
             b.at(700);
             b.rd(I2C_STAT);
             b.wr(I2C_MSTDAT, 0x5A);
             b.wr(I2C_MSTCTL, 1);
             b.at(1000);
             b.rd(I2C_STAT);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectResumes<I2cBench>(c.before, c.after);
    }
}

// SPI0 as master with MOSI looped to MISO; every output change is kept.
struct SpiBench : Bench {
    Spi spi{scheduler, notes, [this](PinFunction f, Net::Drive d, double cycle) {
                log.push_back(entry("out", cycle, unsigned(f) << 4 | unsigned(d)));
                if (f == PinFunction::Spi0Mosi)
                    spi.setInput(PinFunction::Spi0Miso, d == Net::Drive::kHigh);
            }};

    SpiBench() {
        watch(spi, spi.irq);
        spi.setClocked(true);
    }
    void state(StateIo &io) { io(scheduler, spi); }
};

constexpr uint32_t SPI_CFG = 0x00, SPI_DLY = 0x04, SPI_STAT = 0x08, SPI_INTENSET = 0x0C,
                   SPI_RXDAT = 0x14, SPI_TXDATCTL = 0x18, SPI_DIV = 0x24;

// Saved in mid-frame with the next frame in the holding register, and stalled in a transfer.
TEST(BlockState, SpiGoesOnFromMidFrame) {
    constexpr uint32_t kLen8 = 7u << 24, kEot = 1u << 20;
    const struct {
        const char *name;
        uint64_t saveAt;
    } cases[] = {{"mid-frame", 37}, {"stalled", 400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectResumes<SpiBench>(
            [&](SpiBench &b) {
                b.wr(SPI_CFG, 1 | 4 | 1u << 4); // enabled master, CPHA 1
                b.wr(SPI_DIV, 5);
                b.wr(SPI_DLY, 0x1121);
                b.wr(SPI_INTENSET, 1);
                b.wr(SPI_TXDATCTL, kLen8 | 0xA5);
                b.at(10);
                b.wr(SPI_TXDATCTL, kLen8 | 0x3C);
                b.at(c.saveAt);
            },
            [](SpiBench &b) {
                b.at(450);
                b.rd(SPI_RXDAT);
                b.rd(SPI_RXDAT);
                b.wr(SPI_TXDATCTL, kEot | kLen8 | 0x81);
                b.at(900);
                b.rd(SPI_STAT);
                b.rd(SPI_RXDAT);
            });
    }
}

// The SCT counting with PWM on output 0 and captures of input 0's edges.
struct SctBench : Bench {
    Sct sct{scheduler, notes, [this](unsigned n, bool level, uint64_t cycle) {
                log.push_back(entry("out", double(cycle), n << 1 | level));
            }};

    SctBench() {
        watch(sct, sct.irq);
        sct.setClocked(true);
    }
    void input(bool level, uint64_t cycle) {
        at(cycle);
        sct.setInput(0, level, cycle);
    }
    void state(StateIo &io) { io(scheduler, sct); }
};

constexpr uint32_t SCT_CONFIG = 0x000, SCT_CTRL = 0x004, SCT_REGMODE = 0x04C, SCT_EVFLAG = 0x0F4,
                   SCT_EVEN = 0x0F0, SCT_MATCH = 0x100, SCT_MATCHREL = 0x200, SCT_EVSTATE = 0x300,
                   SCT_EVCTRL = 0x304, SCT_OUTSET = 0x500, SCT_OUTCLR = 0x504;

// Saved between ticks with matches pending, a capture latched and its interrupt raised.
TEST(BlockState, SctGoesOnCounting) {
    expectResumes<SctBench>(
        [](SctBench &b) {
            b.wr(SCT_CONFIG, 1 | 1u << 17); // unified, auto-limit
            b.wr(SCT_REGMODE, 1u << 2);
            for (auto [reg, value] : {std::pair{0u, 99u}, {1u, 29u}}) {
                b.wr(SCT_MATCH + 4 * reg, value);
                b.wr(SCT_MATCHREL + 4 * reg, value);
            }
            for (unsigned e = 0; e < 3; ++e)
                b.wr(SCT_EVSTATE + 8 * e, 1);
            b.wr(SCT_EVCTRL, 1u << 12 | 0);             // match 0
            b.wr(SCT_EVCTRL + 8, 1u << 12 | 1);         // match 1
            b.wr(SCT_EVCTRL + 16, 2u << 12 | 1u << 10); // input 0 rising
            b.wr(SCT_MATCHREL + 8, 1u << 2);            // CAPCTRL2: event 2
            b.wr(SCT_OUTSET, 1);
            b.wr(SCT_OUTCLR, 2);
            b.wr(SCT_EVEN, 1u << 2);
            b.wr(SCT_CTRL, 1u << 5); // a tick every other cycle
            b.input(true, 301);
            b.at(333);
        },
        [](SctBench &b) {
            b.input(false, 700);
            b.rd(SCT_MATCH + 8);
            b.wr(SCT_EVFLAG, 1u << 2);
            b.input(true, 1001);
            b.at(1500);
            b.rd(SCT_MATCH + 8);
            b.rd(SCT_EVFLAG);
        });
}

// The comparator with ACMP_I1 on a rising ramp against the ladder.
struct AcmpBench : Bench {
    Timebase timebase;
    Net pad{"PIO0_0", Net::Pull::kNone, false, [](const std::string &) {}};
    Acmp acmp{scheduler, timebase, notes,
              Acmp::Hooks{[this](unsigned input) { return input == 1 ? &pad : nullptr; },
                          [] { return 3.3; }}};

    AcmpBench() {
        timebase.reset(0, 0, 12000000);
        watch(acmp, acmp.irq);
        acmp.setPowered(true, 0);
        acmp.onOutput(
            [this](bool level, double s) { log.push_back(entry("out", s * 12e6, level)); });
        pad.attach("ramp", Net::Kind::kPushPull).setVolts(0, 1000, 0); // 1 V a millisecond
    }
    void state(StateIo &io) { io(scheduler, acmp); }
};

// Saved with the ramp's crossing of the ladder's 1.597 V pending.
TEST(BlockState, AcmpGoesOnToItsCrossing) {
    expectResumes<AcmpBench>(
        [](AcmpBench &b) {
            b.wr(0x04, 15u << 1 | 1);                 // LAD: step 15
            b.wr(0x00, 1u << 8 | 0u << 11 | 2u << 3); // I1 against the ladder, both edges
            b.at(10000);
        },
        [](AcmpBench &b) {
            b.at(30000);
            b.wr(0x00, 1u << 8 | 1u << 20);
            b.wr(0x04, 31u << 1 | 1); // VDD: the ramp falls below it
            b.at(50000);
        });
}

} // namespace
} // namespace lpc810sim
