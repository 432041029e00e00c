#include "chip_fixture.h"

#include <cmath>
#include <cstdio>

namespace lpc810sim {
namespace {

constexpr uint32_t SPI0 = 0x40058000, S_CFG = SPI0, S_DLY = SPI0 + 0x04, S_STAT = SPI0 + 0x08,
                   S_INTENSET = SPI0 + 0x0C, S_INTENCLR = SPI0 + 0x10, S_RXDAT = SPI0 + 0x14,
                   S_TXDATCTL = SPI0 + 0x18, S_TXDAT = SPI0 + 0x1C, S_TXCTL = SPI0 + 0x20,
                   S_DIV = SPI0 + 0x24, S_INTSTAT = SPI0 + 0x28;
constexpr uint32_t PINASSIGN3 = PINASSIGN0 + 0x0C, PINASSIGN4 = PINASSIGN0 + 0x10;
constexpr uint32_t kClock = 1u << 11;
constexpr uint32_t kRxRdy = 1u << 0, kTxRdy = 1u << 1, kRxOv = 1u << 2, kTxUr = 1u << 3,
                   kSsa = 1u << 4, kSsd = 1u << 5, kStalled = 1u << 6, kEndTransfer = 1u << 7,
                   kMstIdle = 1u << 8;
constexpr uint32_t kEnable = 1u << 0, kMaster = 1u << 2, kLsbf = 1u << 3, kCpha = 1u << 4,
                   kCpol = 1u << 5, kLoop = 1u << 7, kSpol = 1u << 8;
constexpr uint32_t kTxSselN = 1u << 16, kEot = 1u << 20, kEof = 1u << 21, kRxIgnore = 1u << 22;
constexpr uint32_t kSot = 1u << 20, kRxSselN = 1u << 16;
constexpr unsigned kSck = 0, kMosi = 1, kMiso = 2, kSsel = 4; // the pads of the fixture

constexpr uint32_t len(unsigned bits) {
    return (bits - 1) << 24;
}

// The chip with SPI0 clocked and out of reset, SCK on PIO0_0, MOSI on PIO0_1, MISO on PIO0_2,
// SSEL on PIO0_4 (the fixed functions off). Each change of those pads is kept as "C1@102": the
// pad (C SCK, D MOSI, Q MISO, S SSEL), its new level and the cycle of the change.
struct Board : ChipBus {
    std::vector<std::pair<unsigned, bool>> irqs;
    std::string edges;
    bool recording = false;

    Board() {
        chip.onIrq([this](unsigned irq, bool level, uint64_t) { irqs.emplace_back(irq, level); });
        wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | kClock);
        wr(PINENABLE0, 0x1FF);
        wr(PINASSIGN3, 0x00FFFFFF | kSck << 24);
        wr(PINASSIGN4, 0xFF000000 | kSsel << 16 | kMiso << 8 | kMosi);
        chip.pins().onChange([this](const PinChange &c) {
            if (!recording)
                return;
            const char name[] = "CDQ?S?";
            char text[32];
            std::snprintf(text, sizeof text, "%s%c%d@%g", edges.empty() ? "" : " ", name[c.pin],
                          c.level, c.seconds * chip.timebase().hz());
            edges += text;
        });
    }
    void waitFor(uint32_t bits, uint64_t limit = 100000) {
        uint64_t end = now() + limit;
        while ((rd(S_STAT) & bits) != bits && now() < end)
            at(std::min(chip.scheduler().nextDue(), end));
        ASSERT_EQ(rd(S_STAT) & bits, bits) << "by cycle " << now();
    }
    void settle() {
        while (chip.scheduler().nextDue() != kNever)
            at(chip.scheduler().nextDue());
    }
};

struct SpiTest : ::testing::Test, Board {};

// Mode and DIV set the SCK edges, the delays their distance from SSEL and from each other. The
// first frame (0b10) is written at cycle 100, the second (0b01), if any, as soon as TXRDY
// returns. T is DIVVAL + 1 cycles.
TEST_F(SpiTest, MasterEdgesAtTheirCycles) {
    const struct {
        const char *what;
        uint32_t cfg, div, dly, first, second;
        const char *edges;
    } cases[] = {
        {"mode 0, T 2", 0, 1, 0, kEot, 0,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@107"},
        {"mode 1", kCpha, 1, 0, kEot, 0, "S0@100 C1@102 D1@102 C0@103 C1@104 D0@104 C0@105 S1@107"},
        {"mode 2", kCpol, 1, 0, kEot, 0, "S0@100 D1@101 C0@102 C1@103 D0@103 C0@104 C1@105 S1@107"},
        {"mode 3", kCpol | kCpha, 1, 0, kEot, 0,
         "S0@100 C0@102 D1@102 C1@103 C0@104 D0@104 C1@105 S1@107"},
        {"active-high SSEL", kSpol, 1, 0, kEot, 0,
         "S1@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S0@107"},
        {"T 1: SCK is the system clock", 0, 0, 0, kEot, 0,
         "S0@100 D1@100.5 C1@101 C0@101.5 D0@101.5 C1@102 C0@102.5 S1@103.5"},
        {"T 1, two frames: SCK goes on mid-cycle", 0, 0, 0, 0, kEot,
         "S0@100 D1@100.5 C1@101 C0@101.5 D0@101.5 C1@102 C0@102.5 C1@103 C0@103.5 D1@103.5 "
         "C1@104 C0@104.5 S1@105.5"},
        {"T 3", 0, 2, 0, kEot, 0,
         "S0@100 D1@101.5 C1@103 C0@104.5 D0@104.5 C1@106 C0@107.5 S1@110.5"},
        {"PRE_DELAY 2", 0, 1, 0x2, kEot, 0,
         "S0@100 D1@105 C1@106 C0@107 D0@107 C1@108 C0@109 S1@111"},
        {"PRE_DELAY 2, mode 1", kCpha, 1, 0x2, kEot, 0,
         "S0@100 C1@106 D1@106 C0@107 C1@108 D0@108 C0@109 S1@111"},
        {"POST_DELAY 3", 0, 1, 0x30, kEot, 0,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@113"},
        {"two frames, no gap", 0, 1, 0x200, 0, kEot,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 C1@106 C0@107 D1@107 C1@108 C0@109 "
         "S1@111"},
        {"FRAME_DELAY 2 after EOF", 0, 1, 0x200, kEof, kEot,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 C1@110 C0@111 D1@111 C1@112 C0@113 "
         "S1@115"},
        {"FRAME_DELAY 2 after EOF with EOT", 0, 1, 0x200, kEof | kEot, 0,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@111"},
        {"TRANSFER_DELAY 3 after EOT", 0, 1, 0x3000, kEot, kEot,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@107 S0@115 C1@117 C0@118 D1@118 "
         "C1@119 C0@120 S1@122"},
        {"the second frame without SSEL", 0, 1, 0x3000, 0, kTxSselN | kEot,
         "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@107 C1@117 C0@118 D1@118 C1@119 "
         "C0@120"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Board t;
        t.wr(S_DIV, c.div);
        t.wr(S_DLY, c.dly);
        t.wr(S_CFG, c.cfg | kMaster | kEnable);
        t.at(100);
        t.recording = true;
        t.wr(S_TXDATCTL, c.first | len(2) | 0b10);
        if (c.second != 0) {
            t.waitFor(kTxRdy);
            t.wr(S_TXDATCTL, c.second | len(2) | 0b01);
        }
        t.settle();
        EXPECT_EQ(t.edges, c.edges);
        EXPECT_EQ(t.rd(S_STAT) & (kMstIdle | kStalled), kMstIdle);
    }
}

// A test slave on the nets: it shows the next bit of `reply` on MISO at SSEL's assertion and at
// each falling SCK edge (mode 0) and keeps what it saw on MOSI at each rising one.
struct TestSlave {
    Net::Driver &miso;
    uint32_t reply;
    unsigned bits;
    bool lsbFirst;
    uint32_t seen = 0;
    unsigned out = 0, in = 0;

    TestSlave(Pins &pins, uint32_t word, unsigned n, bool lsbf)
        : miso(pins.net(kMiso).attach("test slave", Net::Kind::kPushPull)), reply(word), bits(n),
          lsbFirst(lsbf) {
        pins.net(kSsel).onChange([this](bool level, double s) {
            if (!level)
                show(s);
        });
        pins.net(kSck).onChange([this, &pins](bool level, double s) {
            if (level) {
                unsigned i = lsbFirst ? in % bits : bits - 1 - in % bits;
                seen |= uint32_t(pins.net(kMosi).level()) << i;
                ++in;
            } else {
                show(s);
            }
        });
    }
    void show(double s) {
        unsigned i = lsbFirst ? out % bits : bits - 1 - out % bits;
        miso.set((reply >> i) & 1 ? Net::Drive::kHigh : Net::Drive::kLow, s);
        ++out;
    }
};

// What the master shifts out and in, in the order and length asked, as a slave on the pads
// sees it, and with LOOP as the master's own receiver hears it.
TEST_F(SpiTest, MasterFrameLengthsOrderAndLoopback) {
    const struct {
        unsigned bits;
        uint32_t cfg, data, reply;
    } cases[] = {
        {1, 0, 0x1, 0x0},        {1, 0, 0x0, 0x1},
        {8, 0, 0xA5, 0x3C},      {8, kLsbf, 0xA5, 0x3C},
        {16, 0, 0xBEEF, 0x1234}, {16, kLsbf, 0x8001, 0x7FFE},
        {8, kLoop, 0x5A, 0xFF},  {5, kLoop | kLsbf, 0x13, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, CFG " + std::to_string(c.cfg));
        Board t;
        t.wr(S_DIV, 3);
        t.wr(S_CFG, c.cfg | kMaster | kEnable);
        TestSlave slave(t.chip.pins(), c.reply, c.bits, c.cfg & kLsbf);
        t.wr(S_TXDATCTL, kEot | len(c.bits) | c.data);
        t.waitFor(kRxRdy);
        uint32_t rx = t.rd(S_RXDAT);
        EXPECT_EQ(rx & 0xFFFF, c.cfg & kLoop ? c.data : c.reply);
        EXPECT_EQ(rx & (kSot | kRxSselN), kSot) << "the first frame, SSEL asserted";
        EXPECT_EQ(slave.seen, c.data);
        EXPECT_EQ(slave.in, c.bits);
        EXPECT_FALSE(t.rd(S_STAT) & kRxRdy) << "taken by the read";
    }
}

// A 1-bit frame is followed by one SCK period before the next.
TEST_F(SpiTest, OneBitFramesHaveAPeriodBetweenThem) {
    wr(S_DIV, 1);
    wr(S_CFG, kMaster | kEnable);
    at(100);
    recording = true;
    wr(S_TXDATCTL, kRxIgnore | len(1) | 1);
    waitFor(kTxRdy);
    wr(S_TXDATCTL, kRxIgnore | kEot | len(1) | 0);
    settle();
    EXPECT_EQ(edges, "S0@100 D1@101 C1@102 C0@103 D0@105 C1@106 C0@107 S1@109");
}

// Within a transfer the master waits with SSEL held and SCK at rest: for data to send, and for
// RXDAT to be read while a received frame waits behind it; it never overruns. ENDTRANSFER ends
// a transfer stalled for data; RXIGNORE frames leave RXDAT alone.
TEST_F(SpiTest, MasterStallsInsteadOfRunningDryOrOverrunning) {
    wr(S_DIV, 1);
    wr(S_CFG, kMaster | kEnable | kLoop);
    at(100);
    recording = true;
    wr(S_TXDATCTL, len(2) | 0b10);
    at(150);
    EXPECT_EQ(rd(S_STAT) & (kStalled | kMstIdle | kTxRdy), kStalled | kMstIdle | kTxRdy);
    EXPECT_EQ(edges, "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105");
    edges.clear();
    wr(S_TXDATCTL, len(2) | 0b01); // goes out at once
    waitFor(kTxRdy);
    wr(S_TXDATCTL, len(2) | 0b11); // its frame would have nowhere to go
    at(300);
    EXPECT_EQ(edges, "C1@151 C0@152 D1@152 C1@153 C0@154") << "the third frame waits for RXDAT";
    EXPECT_EQ(rd(S_STAT) & (kStalled | kTxRdy | kRxOv), kStalled);
    edges.clear();
    EXPECT_EQ(rd(S_RXDAT) & 0xFFFF, 0b10u);
    EXPECT_EQ(rd(S_STAT) & kRxRdy, kRxRdy) << "the held frame moves up";
    EXPECT_EQ(rd(S_RXDAT) & (0xFFFF | kSot), 0b01u);
    at(400);
    EXPECT_EQ(edges, "C1@301 C0@302 C1@303 C0@304") << "goes on from the read";
    EXPECT_EQ(rd(S_RXDAT) & 0xFFFF, 0b11u);
    edges.clear();
    wr(S_TXDATCTL, kRxIgnore | len(2) | 0b00);
    at(450);
    EXPECT_EQ(rd(S_STAT) & (kRxRdy | kStalled), kStalled) << "nothing received";
    wr(S_STAT, kEndTransfer);
    EXPECT_TRUE(rd(S_STAT) & kEndTransfer);
    settle();
    EXPECT_EQ(edges, "D0@400 C1@401 C0@402 C1@403 C0@404 S1@450");
    EXPECT_EQ(rd(S_STAT) & (kEndTransfer | kStalled | kMstIdle | kSsd), kMstIdle | kSsd);
}

// A received frame waiting behind a full RXDAT holds back the next transfer too, not only the
// next frame.
TEST_F(SpiTest, ANewTransferWaitsForRxdat) {
    wr(S_DIV, 1);
    wr(S_CFG, kMaster | kEnable | kLoop);
    at(100);
    for (uint32_t data : {0x1u, 0x2u, 0x3u}) {
        waitFor(kTxRdy);
        wr(S_TXDATCTL, kEot | len(2) | data);
    }
    at(300);
    recording = true;
    EXPECT_EQ(rd(S_STAT) & (kTxRdy | kMstIdle), 0u) << "the third waits";
    EXPECT_EQ(rd(S_RXDAT) & 0xFFFF, 0x1u);
    EXPECT_EQ(rd(S_RXDAT) & 0xFFFF, 0x2u);
    settle();
    EXPECT_EQ(edges, "S0@300 D1@301 C1@302 C0@303 C1@304 C0@305 S1@307");
    EXPECT_EQ(rd(S_RXDAT) & (0xFFFF | kSot), kSot | 0x3u);
}

// ENDTRANSFER written during a frame ends the transfer after it, as EOT would.
TEST_F(SpiTest, EndTransferDuringAFrame) {
    wr(S_DIV, 1);
    wr(S_CFG, kMaster | kEnable);
    at(100);
    recording = true;
    wr(S_TXDATCTL, kRxIgnore | len(2) | 0b10);
    at(102);
    wr(S_STAT, kEndTransfer);
    settle();
    EXPECT_EQ(edges, "S0@100 D1@101 C1@102 C0@103 D0@103 C1@104 C0@105 S1@107");
    EXPECT_FALSE(rd(S_STAT) & kEndTransfer);
}

// A test master on the nets in the mode CFG's CPOL and CPHA give, one SCK period of 20 cycles.
struct TestMaster {
    Board &t;
    bool cpol, cpha;
    Net::Driver &sck, &mosi, &ssel;

    TestMaster(Board &t, uint32_t cfg)
        : t(t), cpol(cfg & kCpol), cpha(cfg & kCpha), sck(attach(kSck)), mosi(attach(kMosi)),
          ssel(attach(kSsel)) {
        set(sck, cpol);
        set(ssel, true);
    }
    Net::Driver &attach(unsigned pin) {
        return t.chip.pins().net(pin).attach("test master", Net::Kind::kPushPull);
    }
    void set(Net::Driver &d, bool level) {
        d.set(level ? Net::Drive::kHigh : Net::Drive::kLow, t.chip.seconds());
    }
    void wait() { t.at(t.now() + 10); }
    void select(bool on) {
        set(ssel, !on);
        wait();
    }
    // An 8-bit frame, MSB first; what MISO gave at the capture edges.
    uint32_t frame(uint32_t out) {
        uint32_t in = 0;
        for (int i = 7; i >= 0; --i) {
            if (!cpha)
                set(mosi, (out >> i) & 1);
            wait();
            set(sck, !cpol);
            if (cpha)
                set(mosi, (out >> i) & 1);
            else
                in |= uint32_t(t.chip.pins().level(kMiso)) << i;
            wait();
            set(sck, cpol);
            if (cpha)
                in |= uint32_t(t.chip.pins().level(kMiso)) << i;
        }
        wait();
        return in;
    }
};

// The slave answers a master on the pads in the four modes: MISO only while selected, RXDAT
// with SOT on the first frame, SSA and SSD; a frame with nothing to send is an underrun (zeros
// out), a frame that completes while RXDAT is full is lost (RXOV).
TEST_F(SpiTest, SlaveAgainstAMasterOnThePads) {
    for (uint32_t mode : {0u, kCpha, kCpol, kCpol | kCpha}) {
        SCOPED_TRACE("mode " + std::to_string(mode >> 4));
        Board t;
        TestMaster m(t, mode);
        t.wr(S_CFG, mode | kEnable);
        t.wr(S_TXDATCTL, len(8) | 0xA5);
        EXPECT_FALSE(t.chip.pins().output(kMiso)) << "not selected";
        m.select(true);
        EXPECT_TRUE(t.chip.pins().output(kMiso));
        EXPECT_EQ(t.rd(S_STAT) & (kSsa | kTxRdy), kSsa);
        EXPECT_EQ(m.frame(0x3C), 0xA5u);
        EXPECT_EQ(t.rd(S_STAT) & (kRxRdy | kTxRdy | kTxUr), kRxRdy | kTxRdy);
        EXPECT_EQ(t.rd(S_RXDAT), kSot | 0x3C);
        t.wr(S_TXCTL, len(8));
        t.wr(S_TXDAT, 0x81);
        t.wr(S_RXDAT, 0); // read-only
        EXPECT_EQ(m.frame(0x42), 0x81u);
        EXPECT_EQ(m.frame(0x99), 0x00u) << "nothing to send";
        EXPECT_EQ(t.rd(S_STAT) & (kTxUr | kRxOv), kTxUr | kRxOv);
        t.wr(S_STAT, kTxUr | kRxOv | kSsa);
        EXPECT_EQ(t.rd(S_STAT) & (kTxUr | kRxOv | kSsa), 0u);
        m.select(false);
        EXPECT_FALSE(t.chip.pins().output(kMiso));
        EXPECT_EQ(t.rd(S_STAT) & kSsd, kSsd);
        EXPECT_EQ(t.rd(S_RXDAT) & 0xFFFF, 0x42u) << "the one received before the overrun";
    }
}

// The slave hears its pads through IOCON: an inverted SSEL input selects it while the line is
// high.
TEST_F(SpiTest, SlaveHearsThePadsThroughTheInputPath) {
    constexpr uint32_t IOCON_PIO0_4 = 0x40044010, kInv = 1u << 6;
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | 1u << 18); // IOCON
    TestMaster m(*this, 0);
    wr(S_CFG, kEnable);
    wr(IOCON_PIO0_4, rd(IOCON_PIO0_4) | kInv);
    EXPECT_TRUE(rd(S_STAT) & kSsa);
    EXPECT_TRUE(chip.pins().output(kMiso));
    m.select(true); // the line low: deselected
    EXPECT_TRUE(rd(S_STAT) & kSsd);
    EXPECT_FALSE(chip.pins().output(kMiso));
}

// IRQ 0 follows the enabled flags: TXRDY at once, RXRDY after a frame until RXDAT is read, SSA
// and SSD of a slave until cleared. INTSTAT is STAT where enabled.
TEST_F(SpiTest, InterruptFollowsTheEnabledFlags) {
    wr(S_INTENSET, kTxRdy);
    EXPECT_EQ(rd(S_INTSTAT), kTxRdy);
    ASSERT_FALSE(irqs.empty());
    EXPECT_EQ(irqs.back(), std::make_pair(0u, true));
    wr(S_INTENCLR, kTxRdy);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, false));
    wr(S_INTENSET, kRxRdy);
    EXPECT_EQ(rd(S_INTENSET), kRxRdy);
    wr(S_CFG, kMaster | kEnable | kLoop);
    wr(S_TXDATCTL, kEot | len(8) | 0x11);
    waitFor(kMstIdle | kRxRdy);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, true));
    EXPECT_EQ(rd(S_INTSTAT), kRxRdy);
    rd(S_RXDAT);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, false));
    wr(S_INTENCLR, kRxRdy);
    wr(S_CFG, kEnable);
    wr(S_STAT, kSsa | kSsd); // from the master's transfer
    wr(S_INTENSET, kSsa | kSsd);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, false));
    TestMaster m(*this, 0);
    m.select(true);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, true));
    wr(S_STAT, kSsa);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, false));
    m.select(false);
    EXPECT_EQ(rd(S_INTSTAT), kSsd);
    EXPECT_EQ(irqs.back(), std::make_pair(0u, true));
}

// A disabled block drives nothing; the master drives SCK (at CPOL), MOSI and SSEL; a slave
// only MISO while selected. An unassigned SSEL reads high: a slave without it stays
// deselected. Turning the master off mid-frame lets go of the pads at once.
TEST_F(SpiTest, WhoDrivesThePads) {
    auto outputs = [this] {
        std::string s;
        for (unsigned pin : {kSck, kMosi, kMiso, kSsel})
            s += chip.pins().output(pin) ? (chip.pins().level(pin) ? '1' : '0') : '-';
        return s;
    };
    EXPECT_EQ(outputs(), "----");
    wr(S_CFG, kMaster | kEnable | kCpol);
    EXPECT_EQ(outputs(), "10-1");
    wr(S_TXDATCTL, len(16) | 0xFFFF);
    at(now() + 8);
    EXPECT_EQ(outputs(), "01-0") << "SCK's leading edge with CPOL 1";
    wr(S_CFG, kMaster);
    EXPECT_EQ(outputs(), "----");
    EXPECT_EQ(rd(S_STAT) & (kMstIdle | kTxRdy), kMstIdle | kTxRdy);
    wr(PINASSIGN4, 0xFFFFFF00 | kMosi);
    wr(S_STAT, kSsa | kSsd);
    wr(S_CFG, kEnable);
    EXPECT_FALSE(rd(S_STAT) & kSsa) << "no SSEL pad: deselected";
    wr(S_CFG, kEnable | kSpol);
    EXPECT_TRUE(rd(S_STAT) & kSsa) << "active high: selected by the fixed level";
}

// Every register from reset, after all ones and after all zeros are written.
TEST_F(SpiTest, RegistersResetValuesAndAccessTypes) {
    expectAccessTypes(
        {
            {S_CFG, "SPI0.CFG", 0, 0x1BD, 0},
            {S_DLY, "SPI0.DLY", 0, 0xFFFF, 0},
            {S_STAT, "SPI0.STAT", 0x102, 0x102, 0x102}, // ENDTRANSFER clears at once when idle
            {S_INTENSET, "SPI0.INTENSET", 0, 0x3F, 0x3F},
            {S_INTENCLR, "SPI0.INTENCLR", 0, 0, 0},
            {S_RXDAT, "SPI0.RXDAT", 0, 0, 0},
            {S_TXDATCTL, "SPI0.TXDATCTL", 0, 0x0F71FFFF, 0},
            {S_TXDAT, "SPI0.TXDAT", 0, 0xFFFF, 0},
            {S_TXCTL, "SPI0.TXCTL", 0, 0x0F710000, 0},
            {S_DIV, "SPI0.DIV", 0, 0xFFFF, 0},
            {S_INTSTAT, "SPI0.INTSTAT", 0, 0, 0}, // read-only; 0 with no enable set
        },
        kClock);
}

// The gate and the reset line are SPI0's; a pulse through PRESETCTRL ends a transfer and lets
// go of the pads. A debugger's read of RXDAT leaves RXRDY.
TEST_F(SpiTest, ClockGateResetLineAndDebuggerReads) {
    wr(S_DIV, 0x12);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~kClock);
    EXPECT_EQ(rd(S_DIV), 0u) << "clock off";
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | kClock);
    EXPECT_EQ(rd(S_DIV), 0x12u);
    wr(S_CFG, kMaster | kEnable | kLoop);
    wr(S_TXDATCTL, len(8) | 0x77);
    waitFor(kRxRdy);
    uint32_t v = 0;
    EXPECT_TRUE(chip.peek(S_RXDAT, 4, v));
    EXPECT_EQ(v & 0xFF, 0x77u);
    EXPECT_TRUE(rd(S_STAT) & kRxRdy);
    EXPECT_TRUE(chip.pins().output(kSsel));
    wr(PRESETCTRL, rd(PRESETCTRL) & ~1u);
    wr(PRESETCTRL, rd(PRESETCTRL) | 1u);
    EXPECT_EQ(rd(S_STAT), 0x102u);
    EXPECT_EQ(rd(S_DIV), 0u);
    EXPECT_FALSE(chip.pins().output(kSsel));
}

// With its clock gated off mid-frame the master stands, and goes on where it stood.
TEST_F(SpiTest, MasterStandsWhileItsClockIsOff) {
    wr(S_DIV, 1);
    wr(S_CFG, kMaster | kEnable);
    at(100);
    recording = true;
    wr(S_TXDATCTL, kRxIgnore | kEot | len(2) | 0b10);
    at(102);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) & ~kClock);
    at(200);
    wr(SYSAHBCLKCTRL, rd(SYSAHBCLKCTRL) | kClock);
    settle();
    EXPECT_EQ(edges, "S0@100 D1@101 C1@102 C0@201 D0@201 C1@202 C0@203 S1@205");
}

} // namespace
} // namespace lpc810sim
