#include "simulator.h"

#include "jit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lpc810sim {

Simulator::Simulator(const Image &image)
    : image_(image), core_(chip_), ispLine_(chip_, [this](uint32_t address) {
          go_ = address;
          chip_.scheduler().stopRun();
      }) {
    link_.core = &core_;
    chip_.scheduler().attach(link_);
    chip_.onIrq(
        [this](unsigned irq, bool level, uint64_t cycle) { core_.setIrqLine(irq, level, cycle); });
    chip_.onIrqLatency([this](unsigned cycles) { core_.setIrqLatency(cycles); });
    chip_.onMemoryTiming([this] { core_.memoryTimingChanged(); });
    chip_.onRxev([this] { core_.receiveEvent(); });
    chip_.onCoreClock([this](bool running) { core_.setClockRunning(running); });
    // A new clock rate, or time gone by in reset, moves the cycle at which the run must end.
    chip_.onTimebaseChange([this] {
        untilCycle_ = chip_.timebase().cycleAt(until_);
        core_.limitRun(core_.cycles());
    });
    // What the boot ROM or the debugger writes to flash is decoded and translated afresh.
    chip_.onFlashWrite([this](uint32_t address, uint32_t length) {
        for (uint32_t a = address; a < address + length; ++a)
            core_.debugWrite(a, 1, chip_.flash()[a]);
        if (!saveFlash())
            chip_.notes().once(flashFile_ + ": cannot write the flash file");
    });
    core_.setStopOnSelfBranch(true);
    core_.setStopOnSleep(true);
    setTranslation(std::getenv("LPC810_NO_JIT") == nullptr);
    program(chip_, image_);
    reset(0);
}

void Simulator::setTranslation(bool on) {
    core_.setTranslator(nullptr);
    translator_ = on ? armv6m::jit::makeTranslator() : nullptr;
    core_.setTranslator(translator_.get());
}

void Simulator::state(StateIo &io) {
    io.section("board");
    chip_.state(io);
    core_.state(io);
    io(drives_, exitReason_, initialSp_, heldInReset_, bootPending_, inIsp_, go_, halted_);
    io(asleepCycle_, asleepAt_, stoppedAt_, stoppedCycle_);
    ispLine_.state(io);
    if (attached_)
        attached_(io);
}

std::vector<uint8_t> Simulator::saveState() {
    std::vector<uint8_t> bytes;
    StateIo io(bytes);
    state(io);
    return bytes;
}

void Simulator::loadState(std::span<const uint8_t> bytes) {
    auto flash = chip_.flash();
    StateIo io(bytes);
    state(io);
    io.finish();
    // Flash that differs is decoded and translated afresh.
    for (uint32_t a = 0; a < flash.size(); ++a)
        if (flash[a] != chip_.flash()[a])
            core_.debugWrite(a, 1, chip_.flash()[a]);
}

void Simulator::reset(uint32_t cause) {
    chip_.reset(cause);
    core_.reset();
    core_.letThreadLoop(1);
    exitReason_.reset();
    stoppedAt_.reset();
    inIsp_ = false;
    ispLine_.stop();
    go_.reset();
    bootPending_ = true;
    std::memcpy(&initialSp_, chip_.flash().data(), 4);
    if (onReset_)
        onReset_();
}

// The ROM's own time from reset to the image's first instruction is not counted: the image
// starts at cycle 0 of its reset as it did before the decision was modelled.
void Simulator::boot() {
    bootPending_ = false;
    // The debugger still works here; on the chip SWD would be off.
    static const char *const kSwdOff[] = {nullptr, nullptr, "CRP1", "CRP2", "CRP3"};
    if (const char *level = kSwdOff[int(codeReadProtection(chip_.flash()))])
        chip_.notes().once(std::string(level) +
                           " in the word at 0x2FC: the chip's SWD port is disabled, a debugger "
                           "could not attach");
    if (bootDecision(chip_.flash(), !chip_.pins().level(Lpc810::kIspPin)) == Boot::kIsp)
        enterIsp(validUserCode(chip_.flash())
                     ? "PIO0_1 was low at reset"
                     : "no valid code in flash (words 0 to 7 do not sum to 0)");
}

// The ROM maps itself at 0, as the ISP loader runs with it there, and waits.
void Simulator::enterIsp(const char *why) {
    chip_.notes().once(std::string("the boot ROM runs the ISP loader on PIO0_0 (RXD) and PIO0_4 "
                                   "(TXD): ") +
                       why);
    inIsp_ = true;
    chip_.write(0x40048000, 4, Syscon::kMapBootRom); // SYSMEMREMAP
    core_.setMsp(BootRom::kIspStack);
    core_.setReg(15, BootRom::kIspLoop);
    core_.letThreadLoop(BootRom::kIspLoop);
    ispLine_.start(codeReadProtection(chip_.flash()));
}

// G: flash at 0 again; G 0 starts the image from its vector table, as a reset would find it.
void Simulator::leaveIsp(uint32_t address) {
    inIsp_ = false;
    ispLine_.stop();
    chip_.write(0x40048000, 4, Syscon::kMapFlash); // SYSMEMREMAP
    if (address == 0) {
        core_.reset();
        core_.letThreadLoop(1);
        std::memcpy(&initialSp_, chip_.flash().data(), 4);
    } else {
        core_.setReg(15, address & ~1u);
    }
}

void Simulator::keepFlashIn(const std::string &path) {
    flashFile_ = path;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        std::array<uint8_t, Lpc810::kFlashSize + 1> bytes;
        size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (n != Lpc810::kFlashSize)
            throw ImageError(path + ": not a flash file (" + std::to_string(n) +
                             " bytes, the LPC810's flash has 4096)");
        chip_.loadFlash(0, std::span<const uint8_t>(bytes.data(), n));
        reset(0);
        return;
    }
    if (!saveFlash())
        throw ImageError(path + ": cannot write the flash file");
}

bool Simulator::saveFlash() {
    if (flashFile_.empty())
        return true;
    FILE *f = std::fopen(flashFile_.c_str(), "wb");
    bool ok = f != nullptr &&
              std::fwrite(chip_.flash().data(), 1, Lpc810::kFlashSize, f) == Lpc810::kFlashSize;
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    return ok;
}

void Simulator::schedule(const Drive &drive) {
    auto at = std::upper_bound(drives_.begin(), drives_.end(), drive.seconds,
                               [](double s, const Drive &d) { return s < d.seconds; });
    drives_.insert(at, drive);
}

void Simulator::drivePin(double seconds, unsigned pin, int level) {
    schedule(Drive{seconds, pin, level});
}

void Simulator::driveVolts(double seconds, unsigned pin, double volts, double slope) {
    schedule(Drive{seconds, pin, kVolts, volts, slope});
}

void Simulator::driveSeries(unsigned pin, const std::vector<VoltPoint> &points) {
    for (size_t i = 0; i < points.size(); ++i) {
        const VoltPoint &p = points[i];
        double slope = 0;
        if (i + 1 < points.size() && points[i + 1].seconds > p.seconds)
            slope = (points[i + 1].volts - p.volts) / (points[i + 1].seconds - p.seconds);
        driveVolts(p.seconds, pin, p.volts, slope);
    }
}

// A ramp that takes the pad's level across a threshold: the level changes at that time.
void Simulator::followRamp(double seconds, unsigned pin) {
    double crossing = chip_.pins().net(pin).nextCrossing(seconds);
    if (crossing > seconds && crossing < kForever)
        schedule(Drive{crossing, pin, kFollow});
}

void Simulator::applyDrives() {
    while (!drives_.empty() && drives_.front().seconds <= seconds()) {
        Drive d = drives_.front();
        drives_.pop_front();
        if (d.level == kVolts)
            chip_.pins().driveVolts(d.pin, d.volts, d.slope, d.seconds);
        else if (d.level == kFollow)
            chip_.pins().net(d.pin).follow(d.seconds);
        else
            chip_.pins().drive(d.pin, d.level, d.seconds);
        followRamp(d.seconds, d.pin);
    }
}

// A low level on the RESET pin holds the whole chip in reset; the rising edge starts it afresh
// from the vector table, SRAM kept.
void Simulator::followResetPin() {
    bool low = chip_.resetPinAsserted();
    if (low && !heldInReset_) {
        heldInReset_ = true;
        chip_.reset(Syscon::kRstExt);
    } else if (!low && heldInReset_) {
        heldInReset_ = false;
        reset(Syscon::kRstExt);
    }
}

Simulator::Result Simulator::run(double until, uint32_t breakAddress) {
    bool temporary = breakAddress != kNoBreak && !core_.breakpointAt(breakAddress);
    if (temporary)
        core_.setBreakpoint(breakAddress, true);
    Result result = runUntil(until);
    if (temporary)
        core_.setBreakpoint(breakAddress, false);
    return result;
}

Simulator::Result Simulator::step() {
    bool atBreakpoint = core_.breakpointAt(core_.reg(15));
    if (atBreakpoint)
        core_.setBreakpoint(core_.reg(15), false);
    uint32_t pc = core_.reg(15);
    Result result = runUntil(kForever, true);
    if (atBreakpoint)
        core_.setBreakpoint(pc, true);
    return result;
}

void Simulator::halt() {
    halted_ = true;
    chip_.scheduler().stopRun();
}

Simulator::Result Simulator::runUntil(double until, bool single) {
    Scheduler &scheduler = chip_.scheduler();
    const Timebase &timebase = chip_.timebase();
    until_ = until;
    untilCycle_ = timebase.cycleAt(until);
    for (;;) {
        if (exitReason_)
            return Result::Stopped;
        if (halted_) {
            halted_ = false;
            return Result::Halted;
        }
        scheduler.advanceTo(core_.cycles());
        applyDrives();
        followResetPin();
        if (uint32_t cause = chip_.takeResetRequest())
            reset(cause);
        if (chip_.takeIspRequest())
            enterIsp("IAP reinvoked it");
        if (go_) {
            leaveIsp(*go_);
            go_.reset();
        }
        if (bootPending_ && !heldInReset_)
            boot();
        if (core_.cycles() >= untilCycle_)
            return Result::Reached;
        if (heldInReset_) {
            double release = std::min(until, nextDrive());
            bool releasable = outside_.reset || ((outsidePads() >> Lpc810::kResetPin) & 1);
            if (!releasable || release == kForever) {
                exitReason_ = "held in reset"; // nothing will ever release it
                return Result::Stopped;
            }
            chip_.idleUntil(release);
            continue;
        }
        if (timebase.hz() == 0) {
            exitReason_ = "clock stopped";
            return Result::Stopped;
        }
        if (core_.sleeping() && core_.sleepsUntilIrq() && scheduler.nextDue() == kNever &&
            !outsideMayWake()) {
            noteSleep(); // if the debugger's stop came first
            exitReason_ = "asleep for ever";
            stoppedAt_ = asleepAt_;
            stoppedCycle_ = asleepCycle_;
            return Result::Stopped;
        }
        uint64_t limit = std::min(scheduler.nextDue(), untilCycle_);
        if (!drives_.empty())
            limit = std::min(limit, timebase.cycleAt(drives_.front().seconds));
        limit = single ? core_.cycles() + 1 : std::max(limit, core_.cycles() + 1);
        scheduler.beginRun();
        armv6m::Stop stop = core_.run(limit);
        scheduler.endRun();
        // A stop for the debugger: the chip catches up with the core, so that its time and a
        // clock change made while halted (a reset) start from the cycle the core is at.
        auto halted = [&](Result result) {
            scheduler.advanceTo(core_.cycles());
            return result;
        };
        switch (stop.reason) {
        case armv6m::StopReason::Asleep: // whether for ever is for the next round to tell
            noteSleep();
            [[fallthrough]];
        case armv6m::StopReason::Limit:
            if (single)
                return halted(Result::Reached);
            break;
        case armv6m::StopReason::Breakpoint:
            return halted(Result::Break);
        case armv6m::StopReason::Watchpoint:
            return halted(Result::Watch);
        case armv6m::StopReason::Fault:
            return halted(Result::Fault);
        default:
            stopped(stop);
            break;
        }
    }
}

// The time of the sleep the core is in, taken as it begins, before a clock change can move the
// mapping from cycles.
void Simulator::noteSleep() {
    if (core_.asleepSince() != asleepCycle_) {
        asleepCycle_ = core_.asleepSince();
        asleepAt_ = chip_.timebase().seconds(double(asleepCycle_));
    }
}

// The pads the outside may still move: those of the drives to come, those that terminals that
// may still send drive now, and the ones expected to change.
uint32_t Simulator::outsidePads() const {
    uint32_t pads = outside_.pads;
    for (const Drive &d : drives_)
        pads |= 1u << d.pin;
    for (const Lpc810::TerminalPort *t : outside_.terminals)
        if (t->txPin() >= 0)
            pads |= 1u << t->txPin();
    return pads;
}

// Whether what may still come from outside could end the sleep of a core that nothing on the
// chip will wake (no exception pending that would, no event, SysTick off, no event of any block
// to come). A pad that changes reaches the core only through what the firmware has set up:
// - the RESET pin, or a reset from outside: the chip starts afresh;
// - in deep power-down, the WAKEUP pin (PIO0_4) unless DPDCTRL disables it; nothing else;
// - an interrupt the pad can request: a pin interrupt or pattern-match term that selects it, the
//   USART whose RXD it carries if a receive interrupt is enabled there, the I2C block whose SDA or
//   SCL it carries if the slave or the monitor has an interrupt enabled that the bus can set off,
//   SPI0 as a slave with an interrupt enabled if it carries its SCK or SSEL (SSA is the slave's
//   wake-up), the comparator if it is powered and one of its inputs is the pad's ACMP_I1 or
//   ACMP_I2 (its voltage may cross), or any interrupt at all when it carries a function the model
//   does not simulate (SCT, the USARTs' other signals); in deep-sleep and power-down only the ones
//   STARTERP0/1 let wake the chip. It wakes the core when the core would wake for it (enabled above
//   the running priority; any interrupt for a WFE with SEVONPEND) or when NMISRC makes it the NMI;
// - the pattern match's RXEV, for a WFE outside deep-sleep and power-down.
// Where the firmware's setup leaves it open (a block's own enables, its clock, a pad the chip
// drives), it counts as a way to wake: a run that may still wake is never called over.
bool Simulator::outsideMayWake() {
    if (outside_.reset)
        return true;
    uint32_t pads = outsidePads();
    if (pads == 0)
        return false;
    const Swm &swm = chip_.swm();
    if (((pads >> Lpc810::kResetPin) & 1) && swm.function(Lpc810::kResetPin) == PinFunction::Reset)
        return true;
    PowerModes::Mode mode = chip_.power().mode();
    if (mode == PowerModes::kDeepPowerDown)
        return ((pads >> Lpc810::kWakeupPin) & 1) && chip_.pmu().wakeupPinEnabled();
    bool rxev = false;
    uint32_t irqs = chip_.pint().reachedFrom(pads, rxev) << Pint::kIrq0;
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        if (!((pads >> pin) & 1))
            continue;
        switch (swm.function(pin)) {
        case PinFunction::U0Rxd:
            irqs |= uint32_t(chip_.usart().interruptsOnRxd()) << Usart::kIrq0;
            break;
        case PinFunction::U1Rxd:
            irqs |= uint32_t(chip_.usart1().interruptsOnRxd()) << Usart::kIrq1;
            break;
        case PinFunction::I2cSda:
        case PinFunction::I2cScl:
            irqs |= uint32_t(chip_.i2c().interruptsOnBus()) << I2c::kIrq;
            break;
        case PinFunction::Spi0Sck:
        case PinFunction::Spi0Ssel:
            irqs |= uint32_t(chip_.spi0().interruptsOnBus()) << Spi::kIrq;
            break;
        case PinFunction::CtIn0:
        case PinFunction::CtIn1:
        case PinFunction::CtIn2:
        case PinFunction::CtIn3:
            irqs |= uint32_t(chip_.sct().interruptsOnInput(unsigned(swm.function(pin)) -
                                                           unsigned(PinFunction::CtIn0)))
                    << Sct::kIrq;
            break;
        case PinFunction::Analog: // ACMP_I1 on PIO0_0, ACMP_I2 on PIO0_1
            irqs |= uint32_t(chip_.acmp().hears(pin + 1)) << Acmp::kIrq;
            break;
        case PinFunction::Unmodelled:
            irqs = ~0u;
            break;
        default:
            break;
        }
    }
    if (chip_.power().deep()) {
        irqs &= chip_.syscon().wakeIrqs();
        rxev = false;
    }
    armv6m::Core::Wakers wakers = core_.wakers();
    unsigned nmiIrq = 0;
    bool nmi = chip_.syscon().nmiSource(nmiIrq) && ((irqs >> nmiIrq) & 1) && wakers.nmi;
    return (irqs & wakers.irqs) != 0 || nmi || (rxev && wakers.event);
}

// The chip goes on without the core while a USART still holds bytes, as it would after the core
// locked up, so that the output up to the stop arrives whole.
void Simulator::finishSerial() {
    stoppedAt_ = chip_.seconds();
    stoppedCycle_ = core_.cycles();
    Scheduler &scheduler = chip_.scheduler();
    while (chip_.sending() && scheduler.nextDue() != kNever)
        scheduler.advanceTo(scheduler.nextDue());
}

void Simulator::stopped(const armv6m::Stop &stop) {
    if (stop.reason == armv6m::StopReason::Lockup) {
        // Named after the handler of the exception that was active: the one that faulted.
        unsigned exception = core_.ipsr();
        std::string name;
        if (exception != 0 && exception < 48) {
            uint32_t vector;
            std::memcpy(&vector, chip_.flash().data() + 4 * exception, 4);
            name = image_.functionAt(vector & ~1u);
        }
        exitReason_ = name.empty() ? "lockup" : "lockup in " + name;
        finishSerial();
        return;
    }
    std::string name = image_.functionAt(stop.pc);
    if (name.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", stop.pc);
        name = text;
    }
    if (stop.handler) {
        exitReason_ = "loop in " + name;
        finishSerial();
        return;
    }
    // A thread-mode loop on the spot still lets interrupts run: keep going, say so once, and
    // still stop at a handler that loops.
    chip_.notes().once("thread mode loops on the spot in " + name);
    core_.letThreadLoop(stop.pc);
}

} // namespace lpc810sim
