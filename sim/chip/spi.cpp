#include "spi.h"

#include <algorithm>
#include <cmath>

namespace lpc810sim {

namespace {
constexpr uint32_t kCfg = 0x00, kDly = 0x04, kStat = 0x08, kIntEnSet = 0x0C, kIntEnClr = 0x10,
                   kRxDat = 0x14, kTxDatCtl = 0x18, kTxDat = 0x1C, kTxCtl = 0x20, kDiv = 0x24,
                   kIntStat = 0x28;
// Reading RXDAT takes the data; everything else changes only at the block's steps, at accesses
// and at the pads' changes.
constexpr Register kRegisters[] = {
    {kCfg, "CFG"},
    {kDly, "DLY"},
    {kStat, "STAT", 0, 0x102},
    {kIntEnSet, "INTENSET"},
    {kIntEnClr, "INTENCLR"},
    {kRxDat, "RXDAT", kReadOnly | kUnstable},
    {kTxDatCtl, "TXDATCTL"},
    {kTxDat, "TXDAT"},
    {kTxCtl, "TXCTL"},
    {kDiv, "DIV"},
    // Read-only, as the older source has it: its bits are STAT's masked by INTENSET, and a flag
    // is cleared in STAT, so a write would have nothing to change.
    {kIntStat, "INTSTAT", kReadOnly},
};

constexpr uint32_t kRxRdy = 1u << 0, kTxRdy = 1u << 1, kRxOv = 1u << 2, kTxUr = 1u << 3,
                   kSsa = 1u << 4, kSsd = 1u << 5, kStalled = 1u << 6, kEndTransfer = 1u << 7,
                   kMstIdle = 1u << 8;
constexpr uint32_t kStatW1c = kRxOv | kTxUr | kSsa | kSsd;
constexpr uint32_t kIntEnMask = 0x3F;
constexpr uint32_t kCfgEnable = 1u << 0, kCfgMaster = 1u << 2, kCfgLsbf = 1u << 3,
                   kCfgCpha = 1u << 4, kCfgCpol = 1u << 5, kCfgLoop = 1u << 7, kCfgSpol = 1u << 8;
constexpr uint32_t kCfgWritable = 0x1BD;
// The control half of TXDATCTL and TXCTL, and RXDAT's status bits.
constexpr uint32_t kTxSselN = 1u << 16, kEot = 1u << 20, kEof = 1u << 21, kRxIgnore = 1u << 22;
constexpr unsigned kLenShift = 24;
constexpr uint32_t kData = 0xFFFF, kCtl = 0x0F710000;
constexpr uint32_t kRxSselN = 1u << 16, kSot = 1u << 20;
// DLY's fields, in SCK periods.
constexpr unsigned kPreDelay = 0, kPostDelay = 4, kFrameDelay = 8, kTransferDelay = 12;

// FLEN holds the frame length less one: 0 is a 1-bit frame, 15 a 16-bit one, as the field's
// text gives it (one source's list of values names each code a bit longer). Every length from 1
// bit works, through TXDAT as through TXDATCTL, though TXDAT's text says 4 to 16.
unsigned length(uint32_t word) {
    return ((word >> kLenShift) & 0xF) + 1;
}

uint64_t cycleAtOrAfter(double at) {
    return uint64_t(std::ceil(at));
}

enum Output : unsigned { kSck, kMosi, kMiso, kSsel };
constexpr PinFunction kFunctions[] = {PinFunction::Spi0Sck, PinFunction::Spi0Mosi,
                                      PinFunction::Spi0Miso, PinFunction::Spi0Ssel};

Net::Drive level(bool high) {
    return high ? Net::Drive::kHigh : Net::Drive::kLow;
}
} // namespace

Spi::Spi(Scheduler &scheduler, Notes &notes, Output output)
    : Peripheral("SPI0", kRegisters), scheduler_(scheduler), notes_(notes),
      output_(std::move(output)), step_(scheduler, [this](uint64_t cycle) { step(cycle); }) {}

void Spi::reset() {
    step_.cancel();
    cfg_ = dly_ = div_ = inten_ = flags_ = 0;
    txdat_ = txctl_ = txdatctl_ = holding_ = shift_ = rx_ = rxdat_ = waiting_ = 0;
    holdingFull_ = rxReady_ = rxWaiting_ = sot_ = false;
    phase_ = Phase::kIdle;
    at_ = frameStart_ = nextFrame_ = nextAssert_ = lastEdge_ = frameGap_ = 0;
    point_ = 0;
    asserted_ = paused_ = false;
    sckOut_ = mosiOut_ = misoOut_ = false;
    selected_ = slaveLoaded_ = false;
    slaveBit_ = 0;
    drive(double(scheduler_.now()));
    update();
}

bool Spi::enabled() const {
    return (cfg_ & kCfgEnable) != 0;
}

bool Spi::master() const {
    return (cfg_ & kCfgMaster) != 0;
}

bool Spi::interruptsOnBus() const {
    return enabled() && !master() && inten_ != 0;
}

uint32_t Spi::status() const {
    uint32_t v = flags_;
    v |= rxReady_ ? kRxRdy : 0;
    v |= holdingFull_ ? 0 : kTxRdy;
    v |= phase_ == Phase::kStalled ? kStalled : 0;
    bool idle = phase_ == Phase::kIdle || phase_ == Phase::kStalled;
    v |= !holdingFull_ && idle ? kMstIdle : 0;
    return v;
}

void Spi::update() {
    irq.set((status() & inten_) != 0, double(scheduler_.now()));
}

// The master drives SCK, MOSI and SSEL; the slave MISO while it is selected; a disabled block
// nothing.
void Spi::drive(double cycle) {
    Net::Drive want[4] = {};
    if (enabled() && master()) {
        want[kSck] = level(sckOut_);
        want[kMosi] = level(mosiOut_);
        want[kSsel] = level(asserted_ == ((cfg_ & kCfgSpol) != 0));
    } else if (enabled() && selected_) {
        want[kMiso] = level(misoOut_);
    }
    for (unsigned f = 0; f < 4; ++f)
        if (want[f] != driven_[f]) {
            driven_[f] = want[f];
            output_(kFunctions[f], want[f], cycle);
        }
}

void Spi::setClocked(bool on) {
    if (on == clocked_)
        return;
    clocked_ = on;
    double now = double(scheduler_.now());
    if (!on) {
        pausedAt_ = now;
        paused_ = step_.pending();
        step_.cancel();
        return;
    }
    // The master's times move on by the time its clock stood.
    double gap = now - pausedAt_;
    at_ += gap;
    frameStart_ += gap;
    nextFrame_ += gap;
    nextAssert_ += gap;
    lastEdge_ += gap;
    if (paused_)
        step_.schedule(cycleAtOrAfter(at_));
    paused_ = false;
}

void Spi::schedule(Phase phase, double at) {
    phase_ = phase;
    at_ = at;
    step_.schedule(cycleAtOrAfter(at));
}

// The block acts at the exact time of the step, which may lie before the cycle its event fires
// in.
double Spi::time() const {
    return stepAt_ >= 0 ? stepAt_ : double(scheduler_.now());
}

void Spi::step(uint64_t) {
    stepAt_ = at_;
    double T = period();
    switch (phase_) {
    case Phase::kStart:
        if (!(holding_ & kTxSselN) && !asserted_) {
            asserted_ = true;
            sot_ = true;
            flags_ |= kSsa;
        }
        drive(at_);
        point_ = 0;
        frameStart_ = at_ + double(delay(kPreDelay)) * T + (cfg_ & kCfgCpha ? T : T / 2);
        schedule(Phase::kFrame, frameStart_);
        break;
    case Phase::kFrame:
        point(at_);
        break;
    case Phase::kEnd:
        if (asserted_)
            flags_ |= kSsd;
        asserted_ = false;
        flags_ &= ~kEndTransfer;
        drive(at_);
        nextAssert_ = at_ + double(1 + delay(kTransferDelay)) * T;
        phase_ = Phase::kIdle;
        startIfIdle();
        break;
    case Phase::kIdle:
    case Phase::kStalled:
        break;
    }
    stepAt_ = -1;
    update();
}

unsigned Spi::delay(unsigned field) const {
    return (dly_ >> field) & 0xF;
}

// One period after the last edge, POST_DELAY more, and FRAME_DELAY before them after EOF.
double Spi::deassertAt() const {
    return lastEdge_ + frameGap_ + double(1 + delay(kPostDelay)) * period();
}

// Where the i-th bit on the line sits in a word of `word`'s length.
unsigned Spi::position(uint32_t word, unsigned i) const {
    return cfg_ & kCfgLsbf ? i : length(word) - 1 - i;
}

bool Spi::bitOf(uint32_t word, unsigned i) const {
    return (word >> position(word, i)) & 1;
}

void Spi::capture(unsigned i, bool level) {
    rx_ |= uint32_t(level) << position(shift_, i);
}

// Point k of a frame of n bits lies k half periods after its start; 2n is its end.
void Spi::point(double at) {
    if (point_ == 0)
        load(false);
    unsigned k = point_, n = length(shift_);
    bool cpol = (cfg_ & kCfgCpol) != 0, sample = cfg_ & kCfgLoop ? mosiOut_ : miso_;
    if (!(cfg_ & kCfgCpha)) {
        if (k % 2 == 0) {
            if (k > 0)
                sckOut_ = cpol;
            if (k < 2 * n)
                mosiOut_ = bitOf(shift_, k / 2);
        } else {
            capture(k / 2, sample);
            sckOut_ = !cpol;
        }
    } else if (k % 2 == 0) {
        if (k < 2 * n) {
            mosiOut_ = bitOf(shift_, k / 2);
            sckOut_ = !cpol;
        }
    } else {
        capture(k / 2, sample);
        sckOut_ = cpol;
    }
    drive(at);
    if (k == 2 * n) {
        frameEnd(at);
        return;
    }
    point_ = k + 1;
    schedule(Phase::kFrame, frameStart_ + double(point_) * period() / 2);
}

void Spi::load(bool slave) {
    if (holdingFull_) {
        shift_ = holding_;
        holdingFull_ = false;
    } else { // only a slave can be short of data
        flags_ |= kTxUr;
        shift_ = txctl_;
    }
    rx_ = 0;
    if (slave)
        slaveLoaded_ = true;
}

// A master holds a frame back behind a full RXDAT; a slave loses it.
void Spi::receive(uint32_t value, bool isMaster) {
    if (!rxReady_) {
        rxdat_ = value;
        rxReady_ = true;
    } else if (isMaster) {
        waiting_ = value;
        rxWaiting_ = true;
    } else {
        flags_ |= kRxOv;
    }
}

void Spi::frameEnd(double at) {
    double T = period();
    if (!(shift_ & kRxIgnore))
        receive(rx_ | (asserted_ ? 0 : kRxSselN) | (sot_ ? kSot : 0), true);
    sot_ = false;
    lastEdge_ = cfg_ & kCfgCpha ? at - T / 2 : at;
    frameGap_ = shift_ & kEof ? double(delay(kFrameDelay)) * T : 0;
    if ((shift_ & kEot) || (flags_ & kEndTransfer)) {
        schedule(Phase::kEnd, deassertAt());
        return;
    }
    nextFrame_ = at + frameGap_ + (length(shift_) == 1 ? T : 0);
    next();
}

// Within a transfer, after a frame: the next one, the end of the transfer when the next data
// asks for the other SSEL, or a stall.
void Spi::next() {
    double now = time();
    if (!holdingFull_ && !asserted_) {
        phase_ = Phase::kIdle;
        nextAssert_ = nextFrame_;
    } else if (!holdingFull_ || rxWaiting_) {
        phase_ = Phase::kStalled;
    } else if (!(holding_ & kTxSselN) != asserted_) {
        if (asserted_)
            schedule(Phase::kEnd, std::max(now, deassertAt()));
        else
            schedule(Phase::kStart, std::max(now, nextFrame_));
    } else {
        point_ = 0;
        frameStart_ = std::max(now, nextFrame_);
        schedule(Phase::kFrame, frameStart_);
    }
    if (phase_ == Phase::kStalled || phase_ == Phase::kIdle)
        sckOut_ = (cfg_ & kCfgCpol) != 0;
}

// ENDTRANSFER: a transfer stalled for data ends now; a frame under way ends it at its end.
void Spi::endTransfer() {
    if (phase_ == Phase::kIdle) {
        flags_ &= ~kEndTransfer;
    } else if (phase_ == Phase::kStalled) {
        if (asserted_) {
            schedule(Phase::kEnd, std::max(time(), deassertAt()));
        } else {
            phase_ = Phase::kIdle;
            flags_ &= ~kEndTransfer;
        }
    }
}

// A new transfer waits while a received frame waits for RXDAT.
void Spi::startIfIdle() {
    if (!enabled() || !master() || !holdingFull_ || rxWaiting_)
        return;
    if (phase_ == Phase::kIdle)
        schedule(Phase::kStart, std::max(time(), nextAssert_));
    else if (phase_ == Phase::kStalled)
        next();
}

void Spi::stop() {
    step_.cancel();
    paused_ = false;
    phase_ = Phase::kIdle;
    asserted_ = false;
    point_ = 0;
    nextAssert_ = 0;
    flags_ &= ~kEndTransfer;
}

void Spi::push(uint32_t word) {
    if (holdingFull_) {
        notes_.once("SPI0 TXDAT written while TXRDY is 0: data lost");
        return;
    }
    holding_ = word;
    holdingFull_ = true;
    startIfIdle();
    present();
    update();
}

void Spi::setInput(PinFunction f, bool level) {
    switch (f) {
    case PinFunction::Spi0Sck:
        if (level != sck_) {
            sck_ = level;
            slaveEdge(level);
        }
        break;
    case PinFunction::Spi0Mosi:
        mosi_ = level;
        break;
    case PinFunction::Spi0Miso:
        miso_ = level;
        break;
    case PinFunction::Spi0Ssel:
        ssel_ = level;
        slaveSelect(level == ((cfg_ & kCfgSpol) != 0));
        break;
    default:
        break;
    }
}

void Spi::slaveSelect(bool asserted) {
    bool selected = enabled() && !master() && asserted;
    if (selected == selected_)
        return;
    selected_ = selected;
    if (enabled() && !master())
        flags_ |= selected ? kSsa : kSsd;
    sot_ = selected;
    slaveBit_ = 0;
    slaveLoaded_ = false; // a frame cut short is lost
    present();
    drive(double(scheduler_.now()));
    update();
}

// With CPHA 0 the next frame's first bit is on MISO before its first edge.
void Spi::present() {
    if (!selected_ || slaveLoaded_ || (cfg_ & kCfgCpha))
        return;
    misoOut_ = holdingFull_ && bitOf(holding_, 0);
    drive(double(scheduler_.now()));
}

void Spi::slaveEdge(bool level) {
    if (!selected_)
        return;
    bool leading = level != ((cfg_ & kCfgCpol) != 0), cpha = (cfg_ & kCfgCpha) != 0;
    if (leading && !slaveLoaded_)
        load(true);
    if (!slaveLoaded_)
        return;            // a trailing edge before the frame's first
    if (leading == cpha) { // the change edge: the next bit out
        if (cpha)
            misoOut_ = bitOf(shift_, slaveBit_);
        else if (++slaveBit_ < length(shift_))
            misoOut_ = bitOf(shift_, slaveBit_);
    } else { // the capture edge
        capture(slaveBit_, mosi_);
        if (cpha)
            ++slaveBit_;
    }
    if (slaveBit_ == length(shift_)) {
        if (!(shift_ & kRxIgnore))
            receive(rx_ | (sot_ ? kSot : 0), false);
        sot_ = false;
        slaveBit_ = 0;
        slaveLoaded_ = false;
        present();
    }
    drive(double(scheduler_.now()));
    update();
}

bool Spi::peek(uint32_t offset, unsigned, uint32_t &value) {
    switch (offset) {
    case kCfg:
        value = cfg_;
        return true;
    case kDly:
        value = dly_;
        return true;
    case kStat:
        value = status();
        return true;
    case kIntEnSet:
        value = inten_;
        return true;
    case kRxDat:
        value = rxdat_;
        return true;
    case kTxDatCtl:
        value = txdatctl_;
        return true;
    case kTxDat:
        value = txdat_;
        return true;
    case kTxCtl:
        value = txctl_;
        return true;
    case kDiv:
        value = div_;
        return true;
    case kIntStat:
        value = status() & inten_;
        return true;
    case kIntEnClr:
        value = 0;
        return true;
    default:
        return false;
    }
}

// Reading RXDAT takes the data; a frame the master held back takes its place and the master
// goes on.
bool Spi::read(uint32_t offset, unsigned size, uint32_t &value) {
    if (!peek(offset, size, value))
        return false;
    if (offset == kRxDat) {
        rxReady_ = rxWaiting_;
        rxdat_ = rxWaiting_ ? waiting_ : rxdat_;
        if (rxWaiting_) {
            rxWaiting_ = false;
            startIfIdle();
        }
        update();
    }
    return true;
}

bool Spi::write(uint32_t offset, unsigned, uint32_t value) {
    switch (offset) {
    case kCfg: {
        uint32_t was = cfg_;
        cfg_ = value & kCfgWritable;
        if ((was ^ cfg_) & (kCfgEnable | kCfgMaster))
            stop();
        if ((cfg_ & kCfgLoop) && !master())
            notes_.once("SPI0 loopback works in master mode only: LOOP ignored in slave mode");
        if (phase_ == Phase::kIdle || phase_ == Phase::kStalled)
            sckOut_ = (cfg_ & kCfgCpol) != 0;
        slaveSelect(ssel_ == ((cfg_ & kCfgSpol) != 0));
        drive(double(scheduler_.now()));
        startIfIdle();
        break;
    }
    case kDly:
        dly_ = value & 0xFFFF;
        break;
    case kStat:
        flags_ &= ~(value & kStatW1c);
        if (value & kEndTransfer) {
            flags_ |= kEndTransfer;
            endTransfer();
        }
        break;
    case kIntEnSet:
        inten_ |= value & kIntEnMask;
        break;
    case kIntEnClr:
        inten_ &= ~value;
        break;
    case kTxDatCtl:
        txdatctl_ = value & (kCtl | kData);
        push(txdatctl_);
        break;
    case kTxDat:
        txdat_ = value & kData;
        push(txdat_ | txctl_);
        break;
    case kTxCtl:
        txctl_ = value & kCtl;
        break;
    case kDiv:
        div_ = value & 0xFFFF;
        break;
    case kRxDat:
    case kIntStat:
        break;
    default:
        return false;
    }
    update();
    return true;
}

void Spi::state(StateIo &io) {
    io.section("spi");
    io(irq, step_, cfg_, dly_, div_, inten_, flags_, txdat_, txctl_, txdatctl_);
    io(holding_, shift_, rx_, rxdat_, waiting_, holdingFull_, rxReady_, rxWaiting_, sot_);
    io(clocked_, phase_, at_, frameStart_, nextFrame_, nextAssert_, lastEdge_, frameGap_);
    io(pausedAt_, stepAt_, point_, asserted_, paused_, sck_, mosi_, miso_, ssel_, sckOut_);
    io(mosiOut_, selected_, slaveBit_, slaveLoaded_, misoOut_, driven_);
}

} // namespace lpc810sim
