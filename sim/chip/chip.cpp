#include "chip.h"

#include <algorithm>
#include <cstdio>

namespace lpc810sim {

namespace {

// ceil() for the non-negative cycle times of lines, without a call into the maths library on
// the interrupt path.
uint64_t firstCycleAtOrAfter(double cycle) {
    auto whole = uint64_t(cycle);
    return double(whole) < cycle ? whole + 1 : whole;
}

} // namespace

// The terminal's own samples are events of their own, so that a byte arrives on time even when
// nothing follows it on the line. Its transmit line changes in the first cycle at or after each
// boundary, as an input synchronised to the core clock would. It is a driver of its own on each
// pad it may reach, released until it drives one, so that the nets' drivers are the same from
// the start of a run to its end.
Lpc810::TerminalPort::TerminalPort(Lpc810 &chip, std::function<bool(unsigned)> listens,
                                   std::function<int()> txPin, uint32_t reach, double baud,
                                   const FrameFormat &format, Terminal::Hooks hooks)
    : chip_(chip), listens_(std::move(listens)), txPin_(std::move(txPin)),
      terminal_(baud, format, std::move(hooks)),
      sample_(chip.scheduler_, [this](uint64_t cycle) { sampleUntil(cycle); }),
      transmit_(chip.scheduler_, [this](uint64_t) { transmit(); }) {
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        if ((reach >> pin) & 1)
            drivers_[pin] = &chip_.pins_.net(pin).attach("the terminal", Net::Kind::kPushPull);
}

// A time already past is raised to the present, so a byte is never queued behind the simulated
// clock. The new byte may bring the next transmit edge forward, hence the rescheduling.
void Lpc810::TerminalPort::send(uint8_t byte, double seconds) {
    terminal_.send(byte, std::max(seconds, chip_.seconds()));
    schedule();
}

size_t Lpc810::TerminalPort::room() const {
    return terminal_.room(chip_.seconds());
}

// The first cycle after the next sample, and the first at or after the next transmit edge.
void Lpc810::TerminalPort::schedule() {
    const Timebase &timebase = chip_.timebase_;
    double sample = terminal_.nextSample();
    uint64_t cycle = timebase.cycleAt(sample);
    // The comparison is strict so that the event lies after the sample. If the sample falls
    // exactly on cycle 1000, the event goes to 1001; if it falls between 1000 and 1001, cycleAt
    // already gives 1001 and that is used. With nothing to sample the event is cancelled, or an
    // old one would still fire.
    if (cycle == kNever)
        sample_.cancel();
    else
        sample_.schedule(timebase.seconds(double(cycle)) > sample ? cycle : cycle + 1);
    cycle = timebase.cycleAt(terminal_.nextTxChange());
    if (cycle == kNever)
        transmit_.cancel();
    else
        transmit_.schedule(cycle);
}

void Lpc810::TerminalPort::sampleUntil(uint64_t cycle) {
    // Each event handles the samples due by its cycle and then books the next, so the chain goes
    // on by itself until the terminal has no sample left.
    terminal_.advanceTo(chip_.timebase_.seconds(double(cycle)));
    schedule();
}

// A pad it no longer reaches (the switch matrix moved the function) is let go.
void Lpc810::TerminalPort::transmit() {
    bool level = terminal_.takeTxChange();
    int pin = txPin_();
    if (driven_ != kNone && driven_ != pin)
        drivers_[unsigned(driven_)]->set(Net::Drive::kReleased, chip_.seconds());
    driven_ = pin;
    if (pin != kNone)
        drivers_[unsigned(pin)]->set(level ? Net::Drive::kHigh : Net::Drive::kLow, chip_.seconds());
    schedule();
}

Lpc810::Lpc810()
    : syscon_(scheduler_, notes_,
              Syscon::Hooks{[this] { coreClockChanged(); },
                            [this](unsigned gate, bool) { gateChanged(gate); },
                            [this](unsigned line) { resetLine(line); },
                            [this] { followPins(false); },
                            [this] {
                                mapVectors();
                                if (memoryTiming_)
                                    memoryTiming_();
                            },
                            [this] { irqLatencyChanged(); }}),
      flashCtrl_(notes_, [this] { flashTimingChanged(); }), swm_(notes_,
                                                                 [this] {
                                                                     pins_.update(seconds());
                                                                     followPads();
                                                                     acmp_.inputsChanged(seconds());
                                                                 }),
      gpio_([this] { return inputs_.inputs(); }, [this] { pins_.update(seconds()); }),
      mrt_(scheduler_, notes_), usart_("USART0", scheduler_, syscon_, notes_),
      usart1_("USART1", scheduler_, syscon_, notes_), pmu_(notes_, [this] { slowClocks(); }),
      wkt_(scheduler_), wwdt_(scheduler_, Wwdt::Hooks{[this] { requestReset(Syscon::kRstWdt); },
                                                      [this](bool on) { syscon_.lockWdtOsc(on); }}),
      iocon_([this] {
          pins_.update(seconds());
          inputs_.update(pins_.levels());
      }),
      pint_(scheduler_, notes_,
            [this] {
                if (rxev_)
                    rxev_();
            }),
      i2c_(scheduler_, notes_), spi0_(scheduler_, notes_,
                                      [this](PinFunction f, Net::Drive drive, double cycle) {
                                          pins_.setOutput(f, drive, timebase_.seconds(cycle));
                                      }),
      sct_(scheduler_, notes_,
           [this](unsigned n, bool level, uint64_t cycle) {
               pins_.setOutput(PinFunction(int(PinFunction::CtOut0) + int(n)), level,
                               timebase_.seconds(double(cycle)));
           }),
      pins_(swm_, gpio_, iocon_, notes_),
      acmp_(scheduler_, timebase_, notes_,
            Acmp::Hooks{[this](unsigned input) -> const Net * {
                            unsigned pin = input - 1; // ACMP_I1 on PIO0_0, ACMP_I2 on PIO0_1
                            return swm_.function(pin) == PinFunction::Analog ? &pins_.net(pin)
                                                                             : nullptr;
                        },
                        [this] { return pins_.vdd(); }}),
      inputs_(scheduler_, iocon_, syscon_, notes_, [this] { inputsChanged(); }),
      regions_{armv6m::DirectRegion{kFlashBase + kVectorArea, kFlashSize - kVectorArea,
                                    flash_.data() + kVectorArea, false},
               armv6m::DirectRegion{kFlashBase, kVectorArea, flash_.data(), false},
               armv6m::DirectRegion{kSramBase, kSramSize, sram_.data(), true}},
      flashProgrammer_(flash_,
                       [this](uint32_t address, uint32_t length) {
                           if (flashWrite_)
                               flashWrite_(address, length);
                       }),
      bootRom_(flashProgrammer_, flash_, sram_, kUid,
               BootRom::Hooks{[this] { return double(syscon_.coreHz()); },
                              [this] {
                                  ispRequest_ = true;
                                  scheduler_.stopRun();
                              },
                              PowerApi::Registers{[this](uint32_t address) {
                                                      uint32_t value = 0;
                                                      read(address, 4, value);
                                                      return value;
                                                  },
                                                  [this](uint32_t address, uint32_t value) {
                                                      write(address, 4, value);
                                                  }}}),
      dpdWakeup_(scheduler_, [this](uint64_t) { requestReset(Syscon::kRstPor); }) {
    blocks_ = {
        {Syscon::kBase, kSlot, "SYSCON", &syscon_, kNone, kNone},
        {Swm::kBase, kSlot, "SWM", &swm_, Syscon::kGateSwm, kNone},
        {Gpio::kBase, kSlot, "GPIO", &gpio_, Syscon::kGateGpio, Syscon::kResetGpio},
        {Mrt::kBase, kSlot, "MRT", &mrt_, Syscon::kGateMrt, Syscon::kResetMrt},
        {Usart::kBase0, kSlot, "USART0", &usart_, Syscon::kGateUart0, Syscon::kResetUart0},
        {Usart::kBase1, kSlot, "USART1", &usart1_, Syscon::kGateUart1, Syscon::kResetUart1},
        {kBootRomBase, BootRom::kSize, "boot ROM", &bootRom_, Syscon::kGateRom, kNone},
        {0x14000000, 0x1000, "MTB", nullptr, kNone, kNone},
        {Wwdt::kBase, kSlot, "WWDT", &wwdt_, Syscon::kGateWwdt, kNone},
        {Wkt::kBase, kSlot, "WKT", &wkt_, Syscon::kGateWkt, Syscon::kResetWkt},
        {Pmu::kBase, kSlot, "PMU", &pmu_, kNone, kNone},
        {Acmp::kBase, kSlot, "ACMP", &acmp_, Syscon::kGateAcmp, Syscon::kResetAcmp},
        {FlashCtrl::kBase, kSlot, "FLASHCTRL", &flashCtrl_, Syscon::kGateFlashReg,
         Syscon::kResetFlash},
        {Iocon::kBase, kSlot, "IOCON", &iocon_, Syscon::kGateIocon, kNone},
        {I2c::kBase, kSlot, "I2C", &i2c_, Syscon::kGateI2c, Syscon::kResetI2c},
        {Spi::kBase, kSlot, "SPI0", &spi0_, Syscon::kGateSpi0, Syscon::kResetSpi0},
        {0x4005C000, kSlot, "SPI1", nullptr, Syscon::kGateSpi1, Syscon::kResetSpi1},
        {0x4006C000, kSlot, "USART2", nullptr, Syscon::kGateUart2, Syscon::kResetUart2},
        {Crc::kBase, kSlot, "CRC", &crc_, Syscon::kGateCrc, kNone},
        {Sct::kBase, kSlot, "SCT", &sct_, Syscon::kGateSct, Syscon::kResetSct},
        {Pint::kBase, kSlot, "PINT", &pint_, Syscon::kGateGpio, Syscon::kResetGpio},
    };
    connectIrq(mrt_, mrt_.irq, Mrt::kIrq);
    connectIrq(usart_, usart_.irq, Usart::kIrq0);
    connectIrq(usart1_, usart1_.irq, Usart::kIrq1);
    connectIrq(spi0_, spi0_.irq, Spi::kIrq);
    connectIrq(sct_, sct_.irq, Sct::kIrq);
    connectIrq(wkt_, wkt_.irq, Wkt::kIrq);
    connectIrq(wwdt_, wwdt_.irq, Wwdt::kIrq);
    connectIrq(acmp_, acmp_.irq, Acmp::kIrq);
    acmp_.onOutput([this](bool level, double seconds) {
        pins_.setOutput(PinFunction::AcmpO, level, seconds);
    });
    for (unsigned pin : {0u, 1u})
        pins_.net(pin).onVolts([this](double seconds) { acmp_.inputsChanged(seconds); });
    usart_.txd.connect([this](bool level, double cycle) {
        pins_.setOutput(PinFunction::U0Txd, level, timebase_.seconds(cycle));
    });
    usart1_.txd.connect([this](bool level, double cycle) {
        pins_.setOutput(PinFunction::U1Txd, level, timebase_.seconds(cycle));
    });
    connectIrq(i2c_, i2c_.irq, I2c::kIrq);
    i2c_.sda.connect([this](bool level, double cycle) {
        pins_.setOutput(PinFunction::I2cSda, level, timebase_.seconds(cycle));
    });
    i2c_.scl.connect([this](bool level, double cycle) {
        pins_.setOutput(PinFunction::I2cScl, level, timebase_.seconds(cycle));
    });
    for (unsigned n = 0; n < Pint::kChannels; ++n)
        connectIrq(pint_, pint_.irq[n], Pint::kIrq0 + n);
    pins_.onChange([this](const PinChange &c) {
        padChange_ = cycleOf(c.seconds);
        inputs_.update(pins_.levels());
        padChange_ = kNever;
        if (c.pin == kWakeupPin && !c.level && power_.mode() == PowerModes::kDeepPowerDown &&
            pmu_.wakeupPinEnabled())
            wakeFromDeepPowerDown();
    });
    onTimebaseChange([this] {
        for (auto &t : terminals_)
            t->schedule();
        acmp_.retime();
    });
    reset();
}

Lpc810::~Lpc810() = default;

void Lpc810::connectIrq(const Peripheral &block, Line &line, unsigned n) {
    line.connect([this, n](bool level, double cycle) { irq(n, level, cycle); });
    irqLines_.emplace_back(&block, n);
}

std::vector<unsigned> Lpc810::irqsOf(const Peripheral &block) const {
    std::vector<unsigned> lines;
    for (auto [owner, n] : irqLines_)
        if (owner == &block)
            lines.push_back(n);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The blocks start from their reset values, and the clock tree and the gates take effect as
// after a write of each.
void Lpc810::reset(uint32_t cause) {
    if (power_.mode() == PowerModes::kDeepPowerDown)
        pmu_.setFlags(Pmu::kDpdFlag);
    power_.enter(PowerModes::kActive, seconds());
    dpdWakeup_.cancel();
    flashProgrammer_.reset();
    ispRequest_ = false;
    if (cause == Syscon::kRstPor)
        wwdt_.powerOn();
    for (const Block &b : blocks_)
        if (b.model != nullptr)
            b.model->reset();
    // A line the I2C block lets go is driven high by a push-pull pad.
    pins_.setOutput(PinFunction::I2cSda, i2c_.sda.level(), seconds());
    pins_.setOutput(PinFunction::I2cScl, i2c_.scl.level(), seconds());
    for (unsigned n = 0; n < Sct::kOutputs; ++n)
        pins_.setOutput(PinFunction(int(PinFunction::CtOut0) + int(n)), sct_.output(n), seconds());
    syscon_.recordReset(cause);
    coreClockChanged();
    flashTimingChanged(); // and the remap with it
    for (const Block &b : blocks_)
        if (b.gate != kNone)
            gateChanged(unsigned(b.gate));
    pins_.update(seconds());
    inputs_.reset(pins_.levels());
    followPads();
    followPins(false);
    irqLatencyChanged();
}

void Lpc810::irqLatencyChanged() {
    if (irqLatency_)
        irqLatency_(syscon_.irqLatency());
}

void Lpc810::inputsChanged() {
    followPads();
    followPins(true);
}

// With `edges` false the levels are only taken over, as after a reset or a new pin selection; with
// true a difference counts as an edge on the pin.
void Lpc810::followPins(bool edges) {
    pint_.setInputs(inputs_.inputs(), syscon_.pinSelect(), edges);
}

Lpc810::TerminalPort &Lpc810::attachTerminal(unsigned rxPin, unsigned txPin, double baud,
                                             const FrameFormat &format, Terminal::Hooks hooks) {
    return attach(std::make_unique<TerminalPort>(
        *this, [rxPin](unsigned pin) { return pin == rxPin; }, [txPin] { return int(txPin); },
        1u << txPin, baud, format, std::move(hooks)));
}

Lpc810::TerminalPort &Lpc810::attachTerminal(PinFunction listen, PinFunction drive, double baud,
                                             const FrameFormat &format, Terminal::Hooks hooks) {
    return attach(std::make_unique<TerminalPort>(
        *this, [this, listen](unsigned pin) { return swm_.function(pin) == listen; },
        [this, drive] { return swm_.pinOf(drive); }, (1u << Swm::kPins) - 1, baud, format,
        std::move(hooks)));
}

// The callback keeps a plain pointer. It stays valid when terminals_ grows, because the vector
// moves only the unique_ptrs, but a port must not be removed while pins_ can still call back.
Lpc810::TerminalPort &Lpc810::attach(std::unique_ptr<TerminalPort> port) {
    terminals_.push_back(std::move(port));
    TerminalPort *t = terminals_.back().get();
    pins_.onChange([t](const PinChange &c) {
        if (!t->listens_(c.pin))
            return;
        // The edge goes in before rescheduling, since it may start a frame and so set a new sample
        // time.
        t->terminal_.edge(c.seconds, c.level);
        t->schedule();
    });
    return *t;
}

void Lpc810::followPads() {
    followRxd();
    followI2c();
    followSpi();
    followSct();
}

// A function the switch matrix gives no pad reads high: a USART's RXD idles there, the I2C bus
// is free, an SPI master reads ones as from a bus nobody drives against its pull-ups and a slave
// stays deselected (SPOL 0, the reset polarity).
bool Lpc810::input(PinFunction f) const {
    int pin = swm_.pinOf(f);
    return pin < 0 || inputs_.input(unsigned(pin));
}

void Lpc810::followRxd() {
    usart_.setRxd(input(PinFunction::U0Rxd));
    usart1_.setRxd(input(PinFunction::U1Rxd));
}

void Lpc810::followI2c() {
    i2c_.setInputs(input(PinFunction::I2cSda), input(PinFunction::I2cScl));
}

// SPI0 hears data before SSEL, SSEL before SCK, so that an edge sees the rest settled.
void Lpc810::followSpi() {
    for (PinFunction f : {PinFunction::Spi0Mosi, PinFunction::Spi0Miso, PinFunction::Spi0Ssel,
                          PinFunction::Spi0Sck})
        spi0_.setInput(f, input(f));
}

// The first cycle at or after `seconds`, a thousandth of a cycle's rounding forgiven.
uint64_t Lpc810::cycleOf(double seconds) const {
    uint64_t cycle = timebase_.cycleAt(seconds);
    if (cycle != kNever && cycle > 0 && timebase_.hz() != 0 &&
        timebase_.seconds(double(cycle - 1)) + 1e-3 / timebase_.hz() >= seconds)
        --cycle;
    return cycle;
}

// A CTIN the switch matrix gives no pad reads low, as INPUT's reset value has it. The SCT
// captures at the pad's own time: a change from outside reaches the chip at the instruction
// boundary after it.
void Lpc810::followSct() {
    uint64_t cycle = std::min(padChange_, scheduler_.now());
    for (unsigned n = 0; n < Sct::kInputs; ++n) {
        int pin = swm_.pinOf(PinFunction(int(PinFunction::CtIn0) + int(n)));
        sct_.setInput(n, pin >= 0 && inputs_.input(unsigned(pin)), cycle);
    }
}

void Lpc810::loadFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + address);
    if (flashWrite_)
        flashWrite_(address, uint32_t(bytes.size()));
}

// Puts four bytes together in little-endian order: 0x10000004 takes sram_[4] as the low byte and
// sram_[7] as the high one. The address must lie in SRAM with three more bytes after it, as there
// is no range check.
uint32_t Lpc810::sramWord(uint32_t address) const {
    uint32_t i = address - kSramBase;
    return uint32_t(sram_[i]) | uint32_t(sram_[i + 1]) << 8 | uint32_t(sram_[i + 2]) << 16 |
           uint32_t(sram_[i + 3]) << 24;
}

// Firmware works one block at a time (an interrupt handler on the MRT, a send loop on USART0),
// so the block found last is tried first.
const Lpc810::Block *Lpc810::find(uint32_t address) const {
    // One unsigned comparison covers both ends of the range. For base 0x40024000, address
    // 0x40023FFC gives 0xFFFFFFFC, which is not below the size. lastFound_ is mutable so that
    // const lookups can update it.
    if (lastFound_ != nullptr && address - lastFound_->base < lastFound_->size)
        return lastFound_;
    for (const Block &b : blocks_)
        if (address - b.base < b.size)
            return lastFound_ = &b;
    return nullptr;
}

// The remap is in the bus's address decoding, so every access to the area sees the mapped
// memory: the core's vector fetches, its loads and stores, instruction fetches and the debugger.
// Flash and SRAM are mapped as a direct region (flash with its wait states, SRAM writable
// there); with MAP 0 the area reads the boot ROM's first bytes.
void Lpc810::mapVectors() {
    armv6m::DirectRegion &area = regions_[kVectorRegion];
    switch (syscon_.map()) {
    case Syscon::kMapSram:
        area = armv6m::DirectRegion{kFlashBase, kVectorArea, sram_.data(), true};
        break;
    case Syscon::kMapBootRom:
        area = armv6m::DirectRegion{kFlashBase, 0, flash_.data(), false};
        break;
    default: // 3 is reserved: left as flash, with a note from SYSCON
        area =
            armv6m::DirectRegion{kFlashBase, kVectorArea, flash_.data(), false, flashCtrl_.waits()};
        break;
    }
}

uint32_t Lpc810::decode(uint32_t address) const {
    return address - kFlashBase < kVectorArea && syscon_.map() == Syscon::kMapBootRom
               ? kBootRomBase + (address - kFlashBase)
               : address;
}

bool Lpc810::readIsStable(uint32_t address) const {
    address = decode(address);
    const Block *b = find(address);
    return b != nullptr && answers(*b) && b->model->readIsStable(address - b->base);
}

bool Lpc810::answers(const Block &b) const {
    return b.model != nullptr && (b.gate == kNone || syscon_.clocked(unsigned(b.gate))) &&
           (b.resetLine == kNone || syscon_.released(unsigned(b.resetLine)));
}

// A block answers only when it is modelled, clocked and out of reset; otherwise the access
// reads 0 and changes nothing, and this is reported once.
bool Lpc810::usable(const Block &b) {
    if (answers(b))
        return true;
    char text[128];
    // The missing model is tested first and the clock before the reset line, so a block that is
    // both unclocked and in reset is reported for its clock. The texts name the block and not the
    // register, so accesses to different registers give the same note.
    if (b.model == nullptr) {
        std::snprintf(text, sizeof text, "%s (0x%08X) is not modelled: reads 0, writes ignored",
                      b.name, b.base);
        notes_.once(text);
        return false;
    }
    if (b.gate != kNone && !syscon_.clocked(unsigned(b.gate)))
        std::snprintf(text, sizeof text,
                      "%s accessed while its clock is off (SYSAHBCLKCTRL bit %d): no response",
                      b.name, b.gate);
    else
        std::snprintf(text, sizeof text,
                      "%s accessed while held in reset (PRESETCTRL bit %d): no response", b.name,
                      b.resetLine);
    notes_.once(text);
    return false;
}

// A byte or halfword read of a word register reads the word.
bool Lpc810::readModel(const Block &b, uint32_t offset, unsigned size, uint32_t &value,
                       bool debugger) {
    auto get = [&](uint32_t at, unsigned n, uint32_t &v) {
        return debugger ? b.model->peek(at, n, v) : b.model->read(at, n, v);
    };
    if (size == 4 || b.model->subword(offset))
        return get(offset, size, value);
    // The word is fetched whole and the wanted part shifted down. A byte read at offset 6 fetches
    // the word at 4 and shifts by 16, so 0x11223344 gives 0x22.
    uint32_t word = 0;
    bool ok = get(offset & ~3u, 4, word);
    value = (word >> (8 * (offset & 3))) & (size == 1 ? 0xFF : 0xFFFF);
    return ok;
}

// What the core would read, without notes, a trace line or a side effect in the block.
bool Lpc810::peek(uint32_t address, unsigned size, uint32_t &value) {
    address = decode(address);
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    value = 0;
    if (answers(*b))
        readModel(*b, address - b->base, size, value, true);
    return true;
}

bool Lpc810::read(uint32_t address, unsigned size, uint32_t &value) {
    address = decode(address);
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    value = 0;
    if (usable(*b)) {
        if (!readModel(*b, address - b->base, size, value, false)) {
            char text[96];
            std::snprintf(text, sizeof text, "%s: no register at 0x%08X, reads 0", b->name,
                          address & ~3u);
            notes_.once(text);
        }
    }
    if (mmio_)
        trace(address, false, value);
    return true;
}

bool Lpc810::write(uint32_t address, unsigned size, uint32_t value) {
    stall_ = 0;
    address = decode(address);
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    if (mmio_)
        trace(address, true, value);
    if (!usable(*b))
        return true;
    uint32_t offset = address - b->base;
    char text[112];
    if (size != 4 && !b->model->subword(offset)) {
        std::snprintf(text, sizeof text, "%u-byte write to %s at 0x%08X is not modelled: ignored",
                      size, b->name, address);
        notes_.once(text);
        return true;
    }
    if (!b->model->write(offset, size, value)) {
        std::snprintf(text, sizeof text, "%s: no register at 0x%08X, write ignored", b->name,
                      address);
        notes_.once(text);
    }
    stall_ = b->model->writeStall();
    return true;
}

// Callers test mmio_ first; calling an empty std::function would throw.
void Lpc810::trace(uint32_t address, bool write, uint32_t value) {
    mmio_(MmioAccess{scheduler_.now(), seconds(), address, write, value});
}

void Lpc810::coreClockChanged() {
    uint32_t hz = syscon_.coreHz();
    if (hz != timebase_.hz())
        timebase_.setHz(scheduler_.now(), hz);
    checkFlashTiming();
    slowClocks();
    acmp_.setPowered(syscon_.acmpPowered(), seconds());
}

void Lpc810::flashTimingChanged() {
    regions_[kCodeRegion].waits = flashCtrl_.waits();
    mapVectors(); // with flash there, the vector table area has its wait states
    checkFlashTiming();
    if (memoryTiming_)
        memoryTiming_();
}

// The flash needs one clock up to 20 MHz and two up to 30 MHz.
void Lpc810::checkFlashTiming() {
    static constexpr uint32_t kOneClockHz = 20000000, kTwoClocksHz = 30000000;
    // Zero wait states mean one clock. At 24 MHz one clock gives a note and two do not; settings
    // of three clocks or more are not checked.
    unsigned clocks = flashCtrl_.waits() + 1;
    uint32_t hz = syscon_.coreHz();
    if ((clocks == 1 && hz > kOneClockHz) || (clocks == 2 && hz > kTwoClocksHz)) {
        char text[112];
        std::snprintf(text, sizeof text,
                      "flash access time of %u clock(s) is too short at %.1f MHz (FLASHCFG)",
                      clocks, hz / 1e6);
        notes_.once(text);
    }
}

// The IRC stops in deep-sleep and below, the watchdog oscillator runs there as PDSLEEPCFG says
// and stops in deep power-down with the rest of the core domain, the low-power oscillator runs
// in deep power-down only with LPOSCDPDEN.
void Lpc810::slowClocks() {
    // Reads the rate from timebase_, so coreClockChanged() sets that first. A rate of 0 stands for
    // a stopped clock.
    uint32_t hz = timebase_.hz();
    bool deep = power_.deep(), dpd = power_.mode() == PowerModes::kDeepPowerDown;
    double irc = deep || syscon_.ircHz() == 0 ? 0 : Wkt::kIrcDividedHz;
    wkt_.setClocks(irc, pmu_.lowPowerOscHz(dpd), hz);
    wwdt_.setClocks(dpd ? 0 : syscon_.wdtOscHz(deep), hz);
}

void Lpc810::sleepChanged(bool asleep, bool deep) {
    if (!asleep) { // the core resumes: the wake-up time is over
        power_.enter(PowerModes::kActive, seconds());
        return;
    }
    pmu_.setFlags(Pmu::kSleepFlag);
    PowerModes::Mode mode = PowerModes::kSleep;
    if (deep) {
        switch (pmu_.mode()) {
        case Pmu::kDeepSleep:
            mode = PowerModes::kDeepSleep;
            break;
        case Pmu::kPowerDown:
            mode = PowerModes::kPowerDown;
            break;
        case Pmu::kDeepPowerDown:
            if (pmu_.deepPowerDownBlocked())
                notes_.once("deep power-down blocked by PCON.NODPD: the core only sleeps");
            else
                mode = PowerModes::kDeepPowerDown;
            break;
        default: // SLEEPDEEP without a mode in PCON
            break;
        }
    }
    if (mode == PowerModes::kSleep)
        power_.enter(mode, seconds());
    else
        enterDeep(mode);
}

void Lpc810::enterDeep(PowerModes::Mode mode) {
    power_.enter(mode, seconds());
    if (sending())
        notes_.once("a USART still sending as the system clock stops: the model lets it finish");
    if (coreClock_)
        coreClock_(false);
    systemClock();
    slowClocks();
    // A wake-up request already present starts the wake-up at once.
    if (mode == PowerModes::kDeepPowerDown) {
        if ((!pins_.level(kWakeupPin) && pmu_.wakeupPinEnabled()) || (lines_ >> Wkt::kIrq) & 1)
            wakeFromDeepPowerDown();
    } else if (power_.deep() && (lines_ & syscon_.wakeIrqs())) { // not woken as the clock stopped
        wake();
    }
}

uint64_t Lpc810::wakeupCycles() {
    return uint64_t(PowerModes::kWakeupSeconds[power_.mode()] * timebase_.hz() + 0.5);
}

// The reset comes the wake-up time after the first request.
void Lpc810::wakeFromDeepPowerDown() {
    if (!dpdWakeup_.pending())
        dpdWakeup_.schedule(scheduler_.now() + wakeupCycles());
}

// The clocks run again at once; the core resumes, and the mode ends, after the wake-up time.
void Lpc810::wake() {
    power_.wake();
    syscon_.wake();
    systemClock();
    slowClocks();
    deliverIrqs();
    if (coreClock_)
        coreClock_(true);
}

void Lpc810::systemClock() {
    // Blocks without a gate, such as SYSCON and PMU, are not told of the stop.
    for (const Block &b : blocks_)
        if (b.gate != kNone && b.model != nullptr)
            b.model->setClocked(syscon_.clocked(unsigned(b.gate)) && !power_.deep());
}

// In deep-sleep and power-down only the wake-up interrupts get through, and the first of them
// to rise wakes the chip; in deep power-down only the wake-up timer does, with a reset.
void Lpc810::irq(unsigned line, bool level, double cycle) {
    uint32_t bit = 1u << line;
    lines_ = level ? lines_ | bit : lines_ & ~bit;
    if (power_.mode() == PowerModes::kDeepPowerDown) {
        if (line == Wkt::kIrq && level)
            wakeFromDeepPowerDown();
        return;
    }
    if (power_.deep()) {
        if (level && (syscon_.wakeIrqs() & bit))
            wake();
        return;
    }
    if (irq_)
        irq_(line, level, firstCycleAtOrAfter(cycle));
}

void Lpc810::deliverIrqs() {
    if (irq_)
        for (unsigned line = 0; line < 32; ++line)
            irq_(line, (lines_ >> line) & 1, scheduler_.now());
}

void Lpc810::gateChanged(unsigned gate) {
    for (const Block &b : blocks_)
        if (b.gate == int(gate) && b.model != nullptr)
            b.model->setClocked(syscon_.clocked(gate) && !power_.deep());
}

// Resets every modelled block on the line, so GPIO and PINT go together.
void Lpc810::resetLine(unsigned line) {
    for (const Block &b : blocks_)
        if (b.resetLine == int(line) && b.model != nullptr)
            b.model->reset();
}

std::string Lpc810::registerName(uint32_t address) const {
    address = decode(address);
    const Block *b = find(address);
    if (b == nullptr)
        return "?";
    if (b->model == nullptr)
        return b->name;
    uint32_t offset = address - b->base;
    return b->model->registerName(b->model->subword(offset) ? offset : offset & ~3u);
}

void Lpc810::state(StateIo &io) {
    io.section("chip");
    io(scheduler_, flash_, sram_, stall_, resetCause_, lines_, padChange_, ispRequest_, dpdWakeup_);
    io(timebase_, notes_, power_);
    io(syscon_, flashCtrl_, swm_, gpio_, mrt_, usart_, usart1_, crc_, pmu_, wkt_, wwdt_, iocon_);
    io(pint_, pins_, inputs_);
    io(i2c_, spi0_, sct_, acmp_, flashProgrammer_, bootRom_);
    uint64_t terminals = terminals_.size();
    io(terminals);
    if (terminals != terminals_.size())
        throw StateError("the snapshot has " + std::to_string(terminals) +
                         " terminals where the board has " + std::to_string(terminals_.size()));
    for (auto &t : terminals_)
        t->state(io);
    if (io.loading())
        loaded();
}

// What the chip derives from its state: the vector table area's mapping and flash's wait states,
// for the core when they differ from what it has.
void Lpc810::loaded() {
    auto before = regions_;
    regions_[kCodeRegion].waits = flashCtrl_.waits();
    mapVectors();
    lastFound_ = nullptr;
    for (size_t i = 0; i < regions_.size(); ++i) {
        const armv6m::DirectRegion &a = before[i], &b = regions_[i];
        if (a.base != b.base || a.size != b.size || a.data != b.data || a.writable != b.writable ||
            a.waits != b.waits) {
            if (memoryTiming_)
                memoryTiming_();
            return;
        }
    }
}

} // namespace lpc810sim
