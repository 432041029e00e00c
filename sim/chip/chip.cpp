#include "chip.h"

#include <cstdio>

namespace lpc810sim {

// The terminal's stop-bit sample is an event of its own, so that a byte arrives on time even
// when nothing follows it on the line.
struct Lpc810::AttachedTerminal {
    AttachedTerminal(Lpc810 &chip, double baud, Terminal::Hooks hooks)
        : chip(chip), terminal(baud, std::move(hooks)),
          stop(chip.scheduler_, [this](uint64_t cycle) { sampleUntil(cycle); }) {}

    // The first cycle after the stop-bit sample, when one is due.
    void schedule() {
        double sample = terminal.stopSample();
        uint64_t cycle = chip.timebase_.cycleAt(sample);
        if (cycle == kNever) {
            stop.cancel();
            return;
        }
        stop.schedule(chip.timebase_.seconds(double(cycle)) > sample ? cycle : cycle + 1);
    }
    void sampleUntil(uint64_t cycle) {
        terminal.advanceTo(chip.timebase_.seconds(double(cycle)));
        schedule();
    }

    Lpc810 &chip;
    Terminal terminal;
    Event stop;
};

Lpc810::Lpc810()
    : syscon_(scheduler_, notes_,
              Syscon::Hooks{[this] { coreClockChanged(); },
                            [this](unsigned gate, bool) { gateChanged(gate); },
                            [this](unsigned line) { resetLine(line); }}),
      flashCtrl_(notes_, [this] { flashTimingChanged(); }),
      swm_(notes_, [this] { pins_.update(seconds()); }),
      gpio_([this] { return pins_.levels(); }, [this] { pins_.update(seconds()); }),
      mrt_(scheduler_, notes_), usart_(scheduler_, syscon_, notes_),
      pins_(swm_, gpio_, notes_), regions_{armv6m::DirectRegion{kFlashBase, kFlashSize,
                                                                flash_.data(), false},
                                           armv6m::DirectRegion{kSramBase, kSramSize, sram_.data(),
                                                                true}} {
    blocks_ = {
        {Syscon::kBase, kSlot, "SYSCON", &syscon_, kNone, kNone},
        {Swm::kBase, kSlot, "SWM", &swm_, Syscon::kGateSwm, kNone},
        {Gpio::kBase, kSlot, "GPIO", &gpio_, Syscon::kGateGpio, Syscon::kResetGpio},
        {Mrt::kBase, kSlot, "MRT", &mrt_, Syscon::kGateMrt, Syscon::kResetMrt},
        {Usart::kBase, kSlot, "USART0", &usart_, Syscon::kGateUart0, Syscon::kResetUart0},
        {0x1FFF0000, 0x2000, "boot ROM", nullptr, Syscon::kGateRom, kNone},
        {0x14000000, 0x1000, "MTB", nullptr, kNone, kNone},
        {0x40000000, kSlot, "WWDT", nullptr, Syscon::kGateWwdt, kNone},
        {0x40008000, kSlot, "WKT", nullptr, Syscon::kGateWkt, Syscon::kResetWkt},
        {0x40020000, kSlot, "PMU", nullptr, kNone, kNone},
        {0x40024000, kSlot, "ACMP", nullptr, Syscon::kGateAcmp, Syscon::kResetAcmp},
        {FlashCtrl::kBase, kSlot, "FLASHCTRL", &flashCtrl_, Syscon::kGateFlashReg,
         Syscon::kResetFlash},
        {0x40044000, kSlot, "IOCON", nullptr, Syscon::kGateIocon, kNone},
        {0x40050000, kSlot, "I2C", nullptr, Syscon::kGateI2c, Syscon::kResetI2c},
        {0x40058000, kSlot, "SPI0", nullptr, Syscon::kGateSpi0, Syscon::kResetSpi0},
        {0x4005C000, kSlot, "SPI1", nullptr, Syscon::kGateSpi1, Syscon::kResetSpi1},
        {0x40068000, kSlot, "USART1", nullptr, Syscon::kGateUart1, Syscon::kResetUart1},
        {0x4006C000, kSlot, "USART2", nullptr, Syscon::kGateUart2, Syscon::kResetUart2},
        {0x50000000, kSlot, "CRC", nullptr, Syscon::kGateCrc, kNone},
        {0x50004000, kSlot, "SCT", nullptr, Syscon::kGateSct, Syscon::kResetSct},
        {0xA0004000, kSlot, "PINT", nullptr, kNone, kNone},
    };
    mrt_.irq.connect([this](bool level, double) { irq(Mrt::kIrq, level); });
    usart_.irq.connect([this](bool level, double) { irq(Usart::kIrq, level); });
    usart_.txd.connect(
        [this](bool level, double cycle) { pins_.setTxd(level, timebase_.seconds(cycle)); });
    onTimebaseChange([this] {
        for (auto &t : terminals_)
            t->schedule();
    });
    reset();
}

Lpc810::~Lpc810() = default;

// The blocks start from their reset values, and the clock tree and the gates take effect as
// after a write of each.
void Lpc810::reset() {
    syscon_.reset();
    flashCtrl_.reset();
    swm_.reset();
    gpio_.reset();
    mrt_.reset();
    usart_.reset();
    coreClockChanged();
    flashTimingChanged();
    for (const Block &b : blocks_)
        if (b.gate != kNone)
            gateChanged(unsigned(b.gate));
    pins_.update(seconds());
}

void Lpc810::attachTerminal(unsigned pin, double baud, Terminal::Hooks hooks) {
    auto attached = std::make_unique<AttachedTerminal>(*this, baud, std::move(hooks));
    AttachedTerminal *t = attached.get();
    terminals_.push_back(std::move(attached));
    pins_.onChange([t, pin](const PinChange &c) {
        if (c.pin != pin)
            return;
        t->terminal.edge(c.seconds, c.level);
        t->schedule();
    });
}

uint32_t Lpc810::sramWord(uint32_t address) const {
    uint32_t i = address - kSramBase;
    return uint32_t(sram_[i]) | uint32_t(sram_[i + 1]) << 8 | uint32_t(sram_[i + 2]) << 16 |
           uint32_t(sram_[i + 3]) << 24;
}

const Lpc810::Block *Lpc810::find(uint32_t address) const {
    for (const Block &b : blocks_)
        if (address - b.base < b.size)
            return &b;
    return nullptr;
}

bool Lpc810::readIsStable(uint32_t address) const {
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
    uint32_t word = 0;
    bool ok = get(offset & ~3u, 4, word);
    value = (word >> (8 * (offset & 3))) & (size == 1 ? 0xFF : 0xFFFF);
    return ok;
}

// What the core would read, without notes, a trace line or a side effect in the block.
bool Lpc810::peek(uint32_t address, unsigned size, uint32_t &value) {
    const Block *b = find(address);
    if (b == nullptr)
        return false;
    value = 0;
    if (answers(*b))
        readModel(*b, address - b->base, size, value, true);
    return true;
}

bool Lpc810::read(uint32_t address, unsigned size, uint32_t &value) {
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
    return true;
}

void Lpc810::trace(uint32_t address, bool write, uint32_t value) {
    mmio_(MmioAccess{scheduler_.now(), seconds(), address, write, value});
}

void Lpc810::coreClockChanged() {
    uint32_t hz = syscon_.coreHz();
    if (hz != timebase_.hz())
        timebase_.setHz(scheduler_.now(), hz);
    checkFlashTiming();
}

void Lpc810::flashTimingChanged() {
    regions_[0].waits = flashCtrl_.waits();
    checkFlashTiming();
    if (memoryTiming_)
        memoryTiming_();
}

// The flash needs one clock up to 20 MHz and two up to 30 MHz.
void Lpc810::checkFlashTiming() {
    static constexpr uint32_t kOneClockHz = 20000000, kTwoClocksHz = 30000000;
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

void Lpc810::gateChanged(unsigned gate) {
    for (const Block &b : blocks_)
        if (b.gate == int(gate) && b.model != nullptr)
            b.model->setClocked(syscon_.clocked(gate));
}

void Lpc810::resetLine(unsigned line) {
    for (const Block &b : blocks_)
        if (b.resetLine == int(line) && b.model != nullptr)
            b.model->reset();
}

std::string Lpc810::registerName(uint32_t address) const {
    const Block *b = find(address);
    if (b == nullptr)
        return "?";
    if (b->model == nullptr)
        return b->name;
    uint32_t offset = address - b->base;
    return b->model->registerName(b->model->subword(offset) ? offset : offset & ~3u);
}

} // namespace lpc810sim
