#include "chip_fixture.h"

#include <cmath>
#include <deque>

namespace lpc810sim {
namespace {

constexpr uint32_t I2C = 0x40050000, CFG = I2C, STAT = I2C + 0x04, INTENSET = I2C + 0x08,
                   TIMEOUT = I2C + 0x10, DIV = I2C + 0x14, MSTCTL = I2C + 0x20,
                   MSTTIME = I2C + 0x24, MSTDAT = I2C + 0x28, SLVCTL = I2C + 0x40,
                   SLVDAT = I2C + 0x44, SLVADR0 = I2C + 0x48, SLVQUAL0 = I2C + 0x58,
                   MONRXDAT = I2C + 0x80;
constexpr uint32_t PINASSIGN7 = PINASSIGN0 + 0x1C, PINASSIGN8 = PINASSIGN0 + 0x20;
constexpr uint32_t IOCON_PIO0_0 = 0x40044044, IOCON_PIO0_1 = 0x4004402C;
constexpr uint32_t kMstEn = 1, kSlvEn = 2, kMonEn = 4, kTimeoutEn = 8, kMonClkStr = 16;
constexpr uint32_t kContinue = 1, kStart = 2, kStop = 4, kSlvNack = 2;
constexpr uint32_t kMstPending = 1u << 0, kArbLoss = 1u << 4, kStStpErr = 1u << 6,
                   kSlvPending = 1u << 8, kSlvNotStr = 1u << 11, kSlvSel = 1u << 14,
                   kSlvDesel = 1u << 15, kMonRdy = 1u << 16, kMonOv = 1u << 17,
                   kMonActive = 1u << 18, kMonIdle = 1u << 19, kEventTimeout = 1u << 24,
                   kSclTimeout = 1u << 25;
constexpr unsigned kSda = 0, kScl = 1; // PIO0_0 and PIO0_1
constexpr double kHz = 12e6;           // the IRC after reset

unsigned mstState(uint32_t stat) {
    return (stat >> 1) & 7;
}
unsigned slvState(uint32_t stat) {
    return (stat >> 9) & 3;
}

// A slave on the nets, as small as shows the master's behaviour: it acknowledges its address,
// takes the bytes written, gives the bytes queued, NACKs the data byte `nackAt` (counted from
// 1), can hold SCL low for `stretch` cycles after each acknowledge, and can pull SDA low during
// the `grabBit`th bit of the transfer (counted from 1, the start excluded) to win arbitration,
// or a few cycles into the high phase of the `glitchBit`th, which makes a start in mid-byte; or
// pull SCL low 3 cycles into the high phase of the `pinchBit`th, for 5 cycles, as a second
// master's clock would.
struct Responder {
    Lpc810 &chip;
    Net::Driver &sda, &scl;
    Event release, glitch, pinch;
    unsigned address = 0x50;
    std::vector<uint8_t> got;
    std::deque<uint8_t> give;
    unsigned nackAt = 0, grabBit = 0, glitchBit = 0, pinchBit = 0;
    uint64_t stretch = 0;
    std::vector<bool> acks; // the master's acknowledges of the bytes read

    bool active = false, selected = false, reading = false;
    unsigned bits = 0, bytes = 0, clocks = 0;
    uint8_t shift = 0, out = 0;

    explicit Responder(Lpc810 &c)
        : chip(c), sda(c.pins().net(kSda).attach("responder", Net::Kind::kOpenDrain)),
          scl(c.pins().net(kScl).attach("responder", Net::Kind::kOpenDrain)),
          release(c.scheduler(), [this](uint64_t) { set(scl, true); }),
          glitch(c.scheduler(), [this](uint64_t) { set(sda, false); }),
          pinch(c.scheduler(), [this](uint64_t cycle) {
              set(scl, false);
              release.schedule(cycle + 5);
          }) {
        c.pins().net(kScl).onChange([this](bool level, double) { onScl(level); });
        c.pins().net(kSda).onChange([this](bool level, double) {
            if (!chip.pins().level(kScl))
                return;
            active = !level; // a start or a stop
            bits = bytes = 0;
            selected = reading = false;
            set(sda, true);
        });
    }
    void set(Net::Driver &d, bool level) {
        d.set(level ? Net::Drive::kHigh : Net::Drive::kLow, chip.seconds());
    }
    void onScl(bool level) {
        if (!active)
            return;
        bool in = chip.pins().level(kSda);
        if (level) {
            if (++clocks == glitchBit)
                glitch.schedule(chip.scheduler().now() + 3);
            if (clocks == pinchBit)
                pinch.schedule(chip.scheduler().now() + 3);
            if (bits < 8)
                shift = uint8_t(shift << 1 | in);
            else if (reading && selected && bytes > 0)
                acks.push_back(!in);
            ++bits;
            return;
        }
        if (bits == 8) {
            bool ack = false;
            if (bytes == 0) {
                selected = (shift >> 1) == address;
                reading = shift & 1;
                ack = selected;
            } else if (selected && !reading) {
                got.push_back(shift);
                ack = bytes != nackAt;
            }
            set(sda, !ack);
        } else if (bits == 9) {
            bits = 0;
            ++bytes;
            set(sda, true);
            if (selected && reading && (bytes == 1 || acks.back())) {
                out = give.empty() ? 0xFF : give.front();
                if (!give.empty())
                    give.pop_front();
                set(sda, (out >> 7) & 1);
            }
            if (selected && stretch) {
                set(scl, false);
                release.schedule(chip.scheduler().now() + stretch);
            }
        } else if (bits > 0 && selected && reading) {
            set(sda, (out >> (7 - bits)) & 1);
        }
        if (grabBit && clocks + 1 == grabBit)
            set(sda, false);
    }
};

struct Edge {
    uint64_t cycle;
    unsigned pin;
    bool level;
    bool operator==(const Edge &) const = default;
};

// The chip with SDA on PIO0_0 and SCL on PIO0_1, open-drain unless told otherwise, and the test
// as the bus's clock: every edge on the two nets is kept with its cycle.
struct Bench : ChipBus {
    std::vector<std::pair<unsigned, bool>> irqs;
    std::vector<Edge> edges;
    std::vector<std::string> notes;

    explicit Bench(bool openDrain = true) {
        chip.notes().setSink([this](const std::string &n) { notes.push_back(n); });
        chip.onIrq([this](unsigned irq, bool level, uint64_t) { irqs.emplace_back(irq, level); });
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | (1u << 5) | (1u << 18)); // I2C, IOCON
        wr(PINASSIGN7, 0x00FFFFFF);                                    // SDA on PIO0_0
        wr(PINASSIGN8, 0xFFFFFF01);                                    // SCL on PIO0_1
        if (openDrain) {
            wr(IOCON_PIO0_0, rd(IOCON_PIO0_0) | (1u << 10));
            wr(IOCON_PIO0_1, rd(IOCON_PIO0_1) | (1u << 10));
        }
        chip.pins().onChange([this](const PinChange &c) {
            if (c.pin <= kScl)
                edges.push_back({uint64_t(std::llround(c.seconds * kHz)), c.pin, c.level});
        });
    }
    // Time moves on until STAT has one of `bits` set, or `limit` cycles pass.
    uint32_t await(uint32_t bits, uint64_t limit = 100000) {
        uint64_t end = now() + limit;
        while (!(rd(STAT) & bits) && now() < end)
            at(std::min(chip.scheduler().nextDue(), end));
        return rd(STAT);
    }
    uint32_t master(uint32_t control) {
        wr(MSTCTL, control);
        return await(kMstPending);
    }
    std::vector<uint64_t> times(unsigned pin, bool level) const {
        std::vector<uint64_t> t;
        for (const Edge &e : edges)
            if (e.pin == pin && e.level == level)
                t.push_back(e.cycle);
        return t;
    }
};

// Each register from reset: its reset value, what it reads after all ones are written, then
// after all zeros. With CFG back at 0 when MSTCTL and SLVCTL are written their bits start
// nothing; STAT's W1C flags are all clear.
TEST(I2c, RegistersResetValuesAndAccessTypes) {
    expectAccessTypes(
        {
            {I2C + 0x00, "I2C.CFG", 0, 0x1F, 0},
            {I2C + 0x04, "I2C.STAT", 0x801, 0x801, 0x801},
            {I2C + 0x08, "I2C.INTENSET", 0, 0x030B8951, 0x030B8951},
            {I2C + 0x0C, "I2C.INTENCLR", 0, 0, 0},
            {I2C + 0x10, "I2C.TIMEOUT", 0xFFFF, 0xFFFF, 0x000F},
            {I2C + 0x14, "I2C.DIV", 0, 0xFFFF, 0},
            {I2C + 0x18, "I2C.INTSTAT", 0, 0, 0},
            {I2C + 0x20, "I2C.MSTCTL", 0, 0, 0},
            {I2C + 0x24, "I2C.MSTTIME", 0x77, 0x77, 0},
            {I2C + 0x28, "I2C.MSTDAT", 0, 0xFF, 0},
            {I2C + 0x40, "I2C.SLVCTL", 0, 0, 0},
            {I2C + 0x44, "I2C.SLVDAT", 0, 0xFF, 0},
            {I2C + 0x48, "I2C.SLVADR0", 1, 0xFF, 0},
            {I2C + 0x54, "I2C.SLVADR3", 1, 0xFF, 0},
            {I2C + 0x58, "I2C.SLVQUAL0", 0, 0xFF, 0},
            {I2C + 0x80, "I2C.MONRXDAT", 0, 0, 0},
        },
        (1u << 5));
}

TEST(I2c, InterruptEnablesTheStatusAndTheLine) {
    Bench b;
    b.wr(INTENSET, kMstPending | kSlvPending);
    EXPECT_EQ(b.rd(I2C + 0x18), kMstPending); // INTSTAT: an idle master is pending
    ASSERT_FALSE(b.irqs.empty());
    EXPECT_EQ(b.irqs.back(), std::make_pair(I2c::kIrq, true));
    b.wr(I2C + 0x0C, kMstPending); // INTENCLR
    EXPECT_EQ(b.rd(INTENSET), kSlvPending);
    EXPECT_EQ(b.irqs.back(), std::make_pair(I2c::kIrq, false));
    // PRESETCTRL's line resets the block.
    b.wr(DIV, 3);
    b.wr(PRESETCTRL, b.rd(PRESETCTRL) & ~(1u << 6));
    b.wr(PRESETCTRL, b.rd(PRESETCTRL) | (1u << 6));
    EXPECT_EQ(b.rd(DIV), 0u);
    EXPECT_EQ(b.rd(INTENSET), 0u);
}

// The edges of a write of the address alone to a slave that acknowledges, then a stop: the
// start's hold, each bit's low and high phases, SDA one function clock after SCL falls, the
// stop's set-up.
TEST(I2c, SclTimingFromDivAndMsttimeInExactCycles) {
    const struct { uint32_t div, msttime; } cases[] = {{0, 0x00}, {0, 0x77}, {3, 0x25}, {9, 0x52}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "DIV " << c.div << " MSTTIME 0x" << std::hex << c.msttime);
        Bench b;
        Responder r(b.chip);
        b.wr(DIV, c.div);
        b.wr(MSTTIME, c.msttime);
        b.wr(CFG, kMstEn);
        b.at(1000);
        b.edges.clear();
        uint64_t p = c.div + 1, low = ((c.msttime & 7) + 2) * p,
                 high = (((c.msttime >> 4) & 7) + 2) * p;
        uint64_t t0 = b.now();
        b.wr(MSTDAT, 0xA0); // 0x50, write: 1010 0000
        EXPECT_EQ(mstState(b.master(kStart)), 2u);
        uint64_t s = b.now();
        EXPECT_EQ(b.master(kStop) & 0xF, kMstPending);
        std::vector<uint64_t> fall{t0 + high}, rise; // the start's hold
        for (unsigned bit = 0; bit < 9; ++bit) {     // eight bits and the acknowledge
            rise.push_back(fall.back() + low);
            fall.push_back(rise.back() + high);
        }
        EXPECT_EQ(s, fall.back()) << "pending from the acknowledge's falling edge";
        rise.push_back(s + low); // the stop's clock
        EXPECT_EQ(b.times(kScl, false), fall);
        EXPECT_EQ(b.times(kScl, true), rise);
        std::vector<uint64_t> sdaFall = b.times(kSda, false), sdaRise = b.times(kSda, true);
        ASSERT_GE(sdaFall.size(), 3u);
        ASSERT_GE(sdaRise.size(), 2u);
        EXPECT_EQ(sdaFall[0], t0) << "the start";
        EXPECT_EQ(sdaRise[0], fall[0] + p) << "bit 7";
        EXPECT_EQ(sdaFall[1], fall[1] + p) << "bit 6";
        EXPECT_EQ(sdaFall.back(), s + p) << "SDA low for the stop";
        EXPECT_EQ(sdaRise.back(), s + low + high) << "the stop";
    }
}

TEST(I2c, WriteThenReadWithARepeatedStart) {
    Bench b;
    Responder r(b.chip);
    r.give = {0x12, 0x34};
    b.wr(CFG, kMstEn);
    b.wr(MSTDAT, 0xA0);
    EXPECT_EQ(mstState(b.master(kStart)), 2u); // transmit ready
    b.wr(MSTDAT, 0x07);
    EXPECT_EQ(mstState(b.master(kContinue)), 2u);
    b.wr(MSTDAT, 0xA1);
    EXPECT_EQ(mstState(b.master(kStart)), 1u); // the first byte comes at once
    EXPECT_EQ(b.rd(MSTDAT), 0x12u);
    EXPECT_EQ(mstState(b.master(kContinue)), 1u);
    EXPECT_EQ(b.rd(MSTDAT), 0x34u);
    EXPECT_EQ(mstState(b.master(kStop)), 0u);
    EXPECT_EQ(r.got, std::vector<uint8_t>{0x07});
    EXPECT_EQ(r.acks, (std::vector<bool>{true, false})) << "the last byte read gets a NACK";
    EXPECT_FALSE(r.active) << "a stop ended it";
    EXPECT_TRUE(b.chip.pins().level(kSda) && b.chip.pins().level(kScl));
}

// Without IOCON's open-drain bit the pad drives the released line high: the responder's
// acknowledge meets it in contention, noted, and the net reads low as on the chip.
TEST(I2c, PushPullPadsMeetASlavesLowInContention) {
    for (bool openDrain : {true, false}) {
        SCOPED_TRACE(openDrain ? "open-drain" : "push-pull");
        Bench b(openDrain);
        Responder r(b.chip);
        b.wr(CFG, kMstEn);
        b.wr(MSTDAT, 0xA0);
        EXPECT_EQ(mstState(b.master(kStart)), 2u) << "the acknowledge reads low either way";
        bool contention = false;
        for (const std::string &n : b.notes)
            contention |= n.find("contention") != std::string::npos;
        EXPECT_EQ(contention, !openDrain);
        b.master(kStop);
    }
}

TEST(I2c, NackOnTheAddressAndOnData) {
    const struct { unsigned address, nackAt, state; } cases[] = {{0x51, 0, 3}, {0x50, 2, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        Bench b;
        Responder r(b.chip);
        r.nackAt = c.nackAt;
        b.wr(CFG, kMstEn);
        b.wr(MSTDAT, c.address << 1);
        uint32_t stat = b.master(kStart);
        for (uint32_t byte : {0x01, 0x02}) {
            if (mstState(stat) != 2)
                break;
            b.wr(MSTDAT, byte);
            stat = b.master(kContinue);
        }
        EXPECT_EQ(mstState(stat), c.state);
        EXPECT_EQ(mstState(b.master(kStop)), 0u);
        EXPECT_TRUE(b.chip.pins().level(kSda) && b.chip.pins().level(kScl));
    }
}

// The master sends 0xB0 (1011 0000). The responder pulls SDA low in the third bit, where the
// master sends a 1: arbitration lost. Or it pulls SDA low while SCL is high in the first bit: a
// start in mid-byte, a start/stop error. Either way the master lets both lines go and goes idle.
TEST(I2c, ArbitrationLossAndStartStopError) {
    const struct {
        const char *what;
        unsigned grabBit, glitchBit;
        uint32_t flag;
        size_t rises; // of SCL, the last one where the master gave up
    } cases[] = {
        {"arbitration", 3, 0, kArbLoss, 3},
        {"start in mid-byte", 0, 1, kStStpErr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        Responder r(b.chip);
        r.grabBit = c.grabBit;
        r.glitchBit = c.glitchBit;
        b.wr(CFG, kMstEn);
        b.wr(MSTDAT, 0xB0);
        EXPECT_EQ(b.master(kStart) & (kArbLoss | kStStpErr | 0xF), c.flag | kMstPending);
        b.at(b.now() + 1000);
        EXPECT_TRUE(b.chip.pins().level(kScl)) << "SCL let go";
        EXPECT_EQ(b.times(kScl, true).size(), c.rises);
        r.set(r.sda, true);
        b.wr(STAT, c.flag);
        EXPECT_EQ(b.rd(STAT) & c.flag, 0u);
    }
}

// The responder holds SCL low for 500 cycles from the address's last falling edge: the master's
// next high phase starts when SCL really rises and lasts its full time from there.
TEST(I2c, ClockStretchingDelaysTheHighPhase) {
    Bench b;
    Responder r(b.chip);
    r.stretch = 500;
    b.wr(CFG, kMstEn);
    b.wr(MSTDAT, 0xA0);
    b.master(kStart);
    uint64_t held = b.times(kScl, false).back();
    b.wr(MSTDAT, 0xFF);
    b.edges.clear();
    b.master(kContinue);
    std::vector<uint64_t> rise = b.times(kScl, true), fall = b.times(kScl, false);
    ASSERT_GE(rise.size(), 2u);
    ASSERT_GE(fall.size(), 1u);
    EXPECT_EQ(rise[0], held + 500);
    EXPECT_EQ(fall[0], rise[0] + 9) << "MSTSCLHIGH 7 at DIV 0";
    EXPECT_EQ(rise[1], fall[0] + 9) << "the next bit unstretched";
    EXPECT_EQ(r.got, std::vector<uint8_t>{0xFF});
}

// A second clock pulls SCL low 3 cycles into the master's high phase of the second bit, for 5
// cycles: the master's high phase ends there and its own low phase starts from that edge.
TEST(I2c, ClockSynchronisationEndsTheHighPhaseEarly) {
    Bench b;
    Responder r(b.chip);
    r.pinchBit = 2;
    b.wr(CFG, kMstEn);
    b.wr(MSTDAT, 0xA0);
    EXPECT_EQ(mstState(b.master(kStart)), 2u);
    std::vector<uint64_t> rise = b.times(kScl, true), fall = b.times(kScl, false);
    ASSERT_GE(rise.size(), 3u);
    ASSERT_GE(fall.size(), 4u);
    EXPECT_EQ(fall[2], rise[1] + 3);
    EXPECT_EQ(rise[2], fall[2] + 9) << "MSTSCLLOW 7 from the other clock's edge";
    EXPECT_EQ(fall[3], rise[2] + 9);
}

// The chip's master addresses the chip's own slave on the same pads.
TEST(I2c, MasterToTheChipsOwnSlave) {
    Bench b;
    b.wr(CFG, kMstEn | kSlvEn);
    b.wr(SLVADR0 + 4, 0x42 << 1); // SLVADR1
    b.wr(MSTDAT, 0x84);           // 0x42, write
    b.wr(MSTCTL, kStart);
    uint32_t stat = b.await(kSlvPending);
    EXPECT_EQ(slvState(stat), 0u);
    EXPECT_EQ((stat >> 12) & 3, 1u) << "SLVIDX";
    EXPECT_EQ(stat & kSlvNotStr, 0u) << "stretching";
    EXPECT_EQ(b.rd(SLVDAT), 0x84u);
    b.wr(SLVCTL, kContinue);
    EXPECT_EQ(mstState(b.await(kMstPending)), 2u);
    EXPECT_TRUE(b.rd(STAT) & kSlvSel);
    b.wr(MSTDAT, 0x5A);
    b.wr(MSTCTL, kContinue);
    stat = b.await(kSlvPending);
    EXPECT_EQ(slvState(stat), 1u);
    EXPECT_EQ(b.rd(SLVDAT), 0x5Au);
    b.wr(SLVCTL, kSlvNack);
    EXPECT_EQ(mstState(b.await(kMstPending)), 4u);
    // A read after a repeated start: the slave gives a byte, the master NACKs it and stops.
    b.wr(MSTDAT, 0x85);
    b.wr(MSTCTL, kStart);
    b.await(kSlvPending);
    b.wr(SLVCTL, kContinue);
    stat = b.await(kSlvPending);
    EXPECT_EQ(slvState(stat), 2u);
    b.wr(SLVDAT, 0xC3);
    b.wr(SLVCTL, kContinue);
    stat = b.await(kMstPending);
    EXPECT_EQ(mstState(stat), 1u);
    EXPECT_EQ(b.rd(MSTDAT), 0xC3u);
    stat = b.master(kStop);
    EXPECT_EQ(mstState(stat), 0u);
    EXPECT_EQ(stat & (kSlvSel | kSlvDesel | kSlvPending | kSlvNotStr), kSlvDesel | kSlvNotStr);
}

// SLVQUAL0 widens address 0: as a mask of don't-care bits, or as the top of a range.
TEST(I2c, QualifierMaskAndRange) {
    const struct {
        uint32_t qual;
        unsigned address;
        bool acked;
    } cases[] = {
        {0x00, 0x20, true},  {0x00, 0x21, false}, {0x06, 0x23, true},
        {0x06, 0x24, false}, {0x4B, 0x25, true},  {0x4B, 0x26, false},
        {0x4B, 0x1F, false}, {0x4B, 0x20, true},  {0x0E, 0x27, true},
    };
    Bench b;
    b.wr(CFG, kMstEn | kSlvEn);
    b.wr(SLVADR0, 0x20 << 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "SLVQUAL0 0x" << std::hex << c.qual << " address 0x" << c.address);
        b.wr(SLVQUAL0, c.qual);
        b.wr(MSTDAT, c.address << 1);
        b.wr(MSTCTL, kStart);
        uint32_t stat = b.await(kSlvPending | kMstPending);
        EXPECT_EQ((stat & kSlvPending) != 0, c.acked);
        if (stat & kSlvPending)
            b.wr(SLVCTL, kContinue);
        EXPECT_EQ(mstState(b.await(kMstPending)), c.acked ? 2u : 3u);
        b.master(kStop);
    }
}

// The monitor sees every byte with its flags; with MONCLKSTR it holds SCL until each is read,
// without it a byte not read in time is lost.
TEST(I2c, MonitorFlagsStretchAndOverrun) {
    Bench b;
    Responder r(b.chip);
    r.give = {0x66};
    b.wr(CFG, kMstEn | kMonEn | kMonClkStr);
    std::vector<uint32_t> seen;
    auto step = [&](uint32_t control) {
        b.wr(MSTCTL, control);
        while (!(b.rd(STAT) & kMstPending))
            if (b.await(kMstPending | kMonRdy) & kMonRdy)
                seen.push_back(b.rd(MONRXDAT));
    };
    b.wr(MSTDAT, 0xA0);
    b.master(kStart);
    EXPECT_TRUE(b.rd(STAT) & kMonActive);
    b.wr(MSTDAT, 0x11);
    b.wr(MSTCTL, kContinue);
    // The address byte is not read yet: the monitor holds SCL low.
    EXPECT_EQ(b.await(kMstPending | kMonOv, 5000) & (kMstPending | kMonOv), 0u);
    EXPECT_FALSE(b.chip.pins().level(kScl));
    seen.push_back(b.rd(MONRXDAT));
    b.await(kMstPending);
    b.wr(MSTDAT, 0xA1);
    step(kStart);
    step(kStop);
    while (b.rd(STAT) & kMonRdy)
        seen.push_back(b.rd(MONRXDAT));
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x1A0, 0x011, 0x2A1, 0x466}));
    EXPECT_EQ(b.rd(STAT) & (kMonActive | kMonIdle | kMonOv), kMonIdle);

    b.wr(CFG, kMstEn | kMonEn);
    b.wr(STAT, kMonIdle);
    b.wr(MSTDAT, 0xA0);
    b.master(kStart);
    b.wr(MSTDAT, 0x22);
    b.master(kContinue);
    EXPECT_TRUE(b.rd(STAT) & kMonOv);
    EXPECT_EQ(b.rd(MONRXDAT), 0x1A0u) << "the first byte kept";
    b.master(kStop);
}

// MSTSTART with MSTSTOP: a stop, then a fresh start after the bus free time. The monitor tells
// it from a repeated start: the address after it follows a start.
TEST(I2c, StartWithStopIsAStopThenAStart) {
    Bench b;
    Responder r(b.chip);
    b.wr(CFG, kMstEn | kMonEn);
    b.wr(MSTDAT, 0xA0);
    b.master(kStart);
    EXPECT_EQ(b.rd(MONRXDAT), 0x1A0u);
    b.wr(MSTCTL, kStart | kStop);
    EXPECT_EQ(mstState(b.await(kMstPending)), 2u);
    EXPECT_EQ(b.rd(STAT) & kMonIdle, kMonIdle) << "the bus went idle between";
    EXPECT_EQ(b.rd(MONRXDAT), 0x1A0u);
    // SDA's changes while SCL is high: the first start, the stop, the second start.
    std::vector<Edge> conditions;
    bool scl = true;
    for (const Edge &e : b.edges) {
        if (e.pin == kScl)
            scl = e.level;
        else if (scl)
            conditions.push_back(e);
    }
    ASSERT_EQ(conditions.size(), 3u);
    EXPECT_TRUE(conditions[1].level) << "the stop";
    EXPECT_EQ(conditions[2].cycle - conditions[1].cycle, 9u) << "MSTSCLLOW 7: the bus free time";
    b.master(kStop);
}

// With the master holding SCL low while pending, SCLTIMEOUT comes (TO + 1) * 16 function clocks
// after SCL fell, EVENTTIMEOUT as long after the last bus event; neither while the bus is idle.
TEST(I2c, TimeOutsAfterTheirTime) {
    Bench b;
    Responder r(b.chip);
    b.wr(DIV, 1);
    b.wr(TIMEOUT, 0x02F); // TO 2: 48 function clocks, 96 cycles
    b.wr(CFG, kMstEn | kTimeoutEn);
    b.wr(MSTDAT, 0xA0);
    b.master(kStart);
    uint64_t fell = b.times(kScl, false).back();
    b.at(fell + 95);
    EXPECT_EQ(b.rd(STAT) & (kSclTimeout | kEventTimeout), 0u);
    b.at(fell + 96);
    EXPECT_EQ(b.rd(STAT) & (kSclTimeout | kEventTimeout), kSclTimeout | kEventTimeout);
    b.wr(STAT, kSclTimeout | kEventTimeout);
    b.master(kStop);
    b.at(b.now() + 1000);
    EXPECT_EQ(b.rd(STAT) & (kSclTimeout | kEventTimeout), 0u);
    EXPECT_EQ(b.rd(TIMEOUT), 0x02Fu);
}

} // namespace
} // namespace lpc810sim
