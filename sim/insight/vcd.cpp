/*
 * Turns the chip's callbacks into notes on body_ and composes the header last, because the
 * interrupts, voltages and pin functions to declare are settled only once the run is over. The
 * constructor takes the starting levels and voltages, then registers the listeners. finish() waits
 * for body_ to write its changes, then puts the declarations and starting levels in front of them:
 * into reserved room when the file can seek, else ahead of the copied temporary file.
 */
#include "vcd.h"

#include "interrupts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <stdexcept>

namespace lpc810sim {

namespace {

// The room kept for the header at the start of a file that can seek; the largest header (every
// pin in a scope of its own, every device interrupt declared) takes less than half of it.
constexpr long kHeaderRoom = 4096;

constexpr unsigned kTxd = VcdBody::kTxd, kRxd = VcdBody::kRxd, kAsleep = VcdBody::kAsleep,
                   kIrqs = VcdBody::kIrqs, kSignals = VcdBody::kSignals;

// Gives null when no file is needed, and the unique_ptr holding it then never calls fclose.
FILE *temporaryFile(bool needed) {
    FILE *file = needed ? std::tmpfile() : nullptr;
    if (needed && file == nullptr)
        throw std::runtime_error("no room for a temporary file");
    return file;
}

} // namespace

// The seek both tests whether the file can seek and moves to where the body starts, so it has to
// precede body_. The members build on each other in order of declaration: inPlace_ decides on
// temporary_, and body_, the last, takes one of the two files and the starting levels.
VcdWriter::VcdWriter(Simulator &sim, FILE *out)
    : sim_(sim), out_(out), inPlace_(std::fseek(out, kHeaderRoom, SEEK_SET) == 0),
      temporary_(temporaryFile(!inPlace_), std::fclose), initial_(startingLevels(sim)),
      everPending_(sim.core().pendingIrqs()), acmpSeen_(initial_[VcdBody::kAcmp]),
      startVolts_(startingVolts(sim)),
      body_(inPlace_ ? out : temporary_.get(), initial_, sim.chip().timebase().mapping()) {
    Lpc810 &chip = sim.chip();
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        analogPins_ |= uint32_t(analog(pin)) << pin;
        lastVolts_[pin] = {chip.seconds(), chip.pins().net(pin).volts(chip.seconds())};
        chip.pins().net(pin).onVolts([this, pin](double seconds) { voltsChanged(pin, seconds); });
    }
    chip.acmp().onOutput([this](bool level, double seconds) {
        // Kept apart from the power state, so that an output that changed is declared even if the
        // comparator is off at the end.
        acmpSeen_ = true;
        body_.pin(VcdBody::kAcmp, level, seconds);
    });
    chip.pins().onChange([this](const PinChange &c) { body_.pin(c.pin, c.level, c.seconds); });
    chip.usart().txd.connect([this](bool level, double cycle) { body_.line(kTxd, level, cycle); });
    chip.usart().rxd.connect([this](bool level, double cycle) { body_.line(kRxd, level, cycle); });
    chip.onTimebaseChange([this, &chip] { body_.timebase(chip.timebase().mapping()); });
    sim.core().onNvicOrSleep([this](uint64_t cycle, uint32_t pending, bool asleep) {
        // Gathered over the run, as a request may be taken and its interrupt disabled before
        // finish() looks.
        everPending_ |= pending;
        body_.nvicOrSleep(cycle, pending, asleep);
    });
}

VcdWriter::~VcdWriter() {
    sim_.core().onNvicOrSleep(nullptr);
}

bool VcdWriter::analog(unsigned pin) const {
    Lpc810 &chip = sim_.chip();
    return chip.pins().net(pin).analogDriven() || chip.swm().function(pin) == PinFunction::Analog;
}

// A pin's voltage goes into the file from when it is first analog, with the voltage it had since
// its last change before.
void VcdWriter::voltsChanged(unsigned pin, double seconds) {
    double volts = sim_.chip().pins().net(pin).volts(seconds);
    // Until a pin is analog only its latest time and voltage are kept. A pin at 0.5 V since 4.5 ms
    // that turns analog with a change at 5 ms gets two entries, 0.5 V at 4.5 ms and the new
    // voltage at 5 ms. Its bit then stays set, even if the pin becomes digital again.
    if (!((analogPins_ >> pin) & 1)) {
        if (!analog(pin)) {
            lastVolts_[pin] = {seconds, volts};
            return;
        }
        analogPins_ |= 1u << pin;
        body_.volts(pin, lastVolts_[pin].second, lastVolts_[pin].first);
    }
    body_.volts(pin, volts, seconds);
}

std::array<float, VcdBody::kPads> VcdWriter::startingVolts(Simulator &sim) {
    std::array<float, VcdBody::kPads> volts{};
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        volts[pin] = float(sim.chip().pins().net(pin).volts(sim.chip().seconds()));
    return volts;
}

std::array<bool, VcdBody::kSignals> VcdWriter::startingLevels(Simulator &sim) {
    // body_ gets this same array and drops a level equal to the one it holds, so a wrong entry
    // would also lose the signal's first change.
    std::array<bool, kSignals> levels{};
    Lpc810 &chip = sim.chip();
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        levels[pin] = chip.pins().level(pin);
    levels[kTxd] = chip.usart().txd.level();
    levels[kRxd] = chip.usart().rxd.level();
    levels[kAsleep] = sim.core().sleeping();
    levels[VcdBody::kAcmp] = chip.acmp().output();
    const uint32_t pending = sim.core().pendingIrqs();
    for (unsigned irq = 0; irq < 32; ++irq)
        levels[kIrqs + irq] = (pending >> irq) & 1;
    return levels;
}

void VcdWriter::finish() {
    // This joins the writing thread, so nothing else writes to the file from here on.
    const uint64_t lastNs = body_.finish();
    const uint32_t declared = declaredIrqs();
    std::string header = declarations(declared), levels = dumpedLevels(declared);
    std::string end = "#";
    // The later of the two, so that the closing time never precedes the last change. With that
    // change at 12 ms and the run ended at 12.5 ms, the mark is #12500000.
    end.append(std::to_string(std::max(lastNs, VcdBody::nanoseconds(sim_.seconds())))).append("\n");
    if (inPlace_) {
        std::fputs(end.c_str(), out_);
        // The rest of the room, before the end of the definitions, as a comment of spaces.
        long room = kHeaderRoom - long(header.size() + levels.size() + sizeof "$comment\n$end\n");
        if (room < 0)
            throw std::logic_error("waveform header larger than its room");
        // sizeof counted the terminating null too, hence one more space. With 1000 bytes of header
        // and levels, room is 4096 - 1000 - 15 = 3081, and 1000 + 14 + 3082 bytes end exactly at
        // 4096, where the body begins.
        header.append("$comment\n").append(size_t(room) + 1, ' ').append("$end\n");
        std::rewind(out_);
        std::fputs((header + levels).c_str(), out_);
        std::fseek(out_, 0, SEEK_END);
        return;
    }
    std::fputs((header + levels).c_str(), out_);
    std::rewind(temporary_.get());
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, temporary_.get())) > 0;)
        std::fwrite(block, 1, n, out_);
    std::fputs(end.c_str(), out_);
}

uint32_t VcdWriter::declaredIrqs() const {
    uint32_t enabled = 0;
    sim_.core().debugRead(0xE000E100, 4, enabled); // NVIC ISER
    return everPending_ | enabled;
}

// The signals, the pins named as the switch matrix left them, up to the end of the definitions.
std::string VcdWriter::declarations(uint32_t declared) const {
    const Swm &swm = sim_.chip().swm();
    std::string text = "$version lpc810-sim $end\n$timescale 1ns $end\n$scope module lpc810 $end\n";
    auto var = [&text](unsigned signal, const std::string &name) {
        text.append("$var wire 1 ").append(1, VcdBody::code(signal)).append(" ").append(name);
        text.append(" $end\n");
    };
    // A scope per pin function, holding the pins that carry it.
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        PinFunction f = swm.function(pin);
        // Only the first pin with a function opens its scope: if pins 1 and 3 share one, pin 1
        // lists both and pin 3 is skipped.
        bool first = true;
        for (unsigned before = 0; before < pin; ++before)
            first = first && swm.function(before) != f;
        if (!first)
            continue;
        text.append("$scope module ").append(functionName(f)).append(" $end\n");
        for (unsigned p = pin; p < Swm::kPins; ++p)
            if (swm.function(p) == f)
                var(p, "PIO0_" + std::to_string(p));
        text += "$upscope $end\n";
    }
    text += "$scope module USART0 $end\n";
    var(kTxd, "TXD");
    var(kRxd, "RXD");
    text += "$upscope $end\n$scope module NVIC_pending $end\n";
    for (unsigned irq = 0; irq < 32; ++irq)
        if ((declared >> irq) & 1)
            var(kIrqs + irq, irqName(irq));
    text += "$upscope $end\n$scope module core $end\n";
    var(kAsleep, "asleep");
    text += "$upscope $end\n";
    if (acmpDeclared()) {
        text += "$scope module ACMP $end\n";
        var(VcdBody::kAcmp, "out");
        text += "$upscope $end\n";
    }
    if (analogPins_ != 0) {
        text += "$scope module analog $end\n";
        for (unsigned pin = 0; pin < Swm::kPins; ++pin)
            if ((analogPins_ >> pin) & 1)
                text.append("$var real 64 ")
                    .append(1, VcdBody::code(VcdBody::kVolts + pin))
                    .append(" PIO0_" + std::to_string(pin) + " $end\n");
        text += "$upscope $end\n";
    }
    return text + "$upscope $end\n";
}

// The end of the definitions and the level of every declared signal at time 0.
std::string VcdWriter::dumpedLevels(uint32_t declared) const {
    std::string text = "$enddefinitions $end\n#0\n$dumpvars\n";
    // Signals below kIrqs are declared unconditionally; the others pass the same tests as in
    // declarations(), so that no level is given for an undeclared code.
    for (unsigned signal = 0; signal < kSignals; ++signal)
        if (signal < kIrqs ||
            (signal == VcdBody::kAcmp ? acmpDeclared() : (declared >> (signal - kIrqs)) & 1))
            text.append(1, char('0' + initial_[signal]))
                .append(1, VcdBody::code(signal))
                .append("\n");
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        if ((analogPins_ >> pin) & 1) {
            // to_chars writes no terminator, so one byte is held back for it.
            char volts[32];
            *std::to_chars(volts, volts + sizeof volts - 1, startVolts_[pin]).ptr = 0;
            text.append("r").append(volts).append(" ");
            text.append(1, VcdBody::code(VcdBody::kVolts + pin)).append("\n");
        }
    return text + "$end\n";
}

} // namespace lpc810sim
