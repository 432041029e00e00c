#include "vcd.h"

#include "interrupts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <stdexcept>

namespace lpc810sim {

namespace {

constexpr double kWindowSeconds = 1e-3;
// The room kept for the header at the start of a file that can seek; the largest header (every
// pin in a scope of its own, every device interrupt declared) takes less than half of it.
constexpr long kHeaderRoom = 4096;

uint64_t nanoseconds(double seconds) {
    return uint64_t(seconds * 1e9 + 0.5);
}

// Identifier codes: printable characters from '!', one per signal.
char code(unsigned signal) {
    return char('!' + signal);
}

} // namespace

VcdWriter::VcdWriter(Simulator &sim, FILE *out)
    : sim_(sim), out_(out), body_(out), inPlace_(std::fseek(out, kHeaderRoom, SEEK_SET) == 0) {
    if (!inPlace_ && (body_ = std::tmpfile()) == nullptr)
        throw std::runtime_error("no room for a temporary file");
    Lpc810 &chip = sim.chip();
    armv6m::Core &core = sim.core();
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        levels_[pin] = chip.pins().level(pin);
    levels_[kTxd] = chip.usart().txd.level();
    levels_[kRxd] = chip.usart().rxd.level();
    levels_[kAsleep] = core.sleeping();
    pending_ = everPending_ = core.pendingIrqs();
    for (unsigned irq = 0; irq < 32; ++irq)
        levels_[kIrqs + irq] = (everPending_ >> irq) & 1;
    std::copy(std::begin(levels_), std::end(levels_), std::begin(initial_));

    chip.pins().onChange(
        [this](const PinChange &c) { set(c.pin, c.level, nanoseconds(c.seconds)); });
    auto line = [this, &chip](unsigned signal) {
        return [this, &chip, signal](bool level, double cycle) {
            set(signal, level, nanoseconds(chip.timebase().seconds(cycle)));
        };
    };
    chip.usart().txd.connect(line(kTxd));
    chip.usart().rxd.connect(line(kRxd));
    core.onNvicOrSleep([this](uint64_t cycle) { nvicOrSleep(cycle); });
}

VcdWriter::~VcdWriter() {
    sim_.core().onNvicOrSleep(nullptr);
    if (!inPlace_)
        std::fclose(body_);
}

void VcdWriter::nvicOrSleep(uint64_t cycle) {
    const armv6m::Core &core = sim_.core();
    uint32_t pending = core.pendingIrqs();
    // A clock change keeps the time of the cycle it happens at, so one cycle has one time.
    if (cycle != nvicCycle_) {
        nvicCycle_ = cycle;
        nvicNs_ = nanoseconds(sim_.chip().timebase().seconds(double(cycle)));
    }
    for (uint32_t changed = pending ^ pending_; changed != 0; changed &= changed - 1) {
        unsigned irq = unsigned(std::countr_zero(changed));
        set(kIrqs + irq, (pending >> irq) & 1, nvicNs_);
    }
    pending_ = pending;
    everPending_ |= pending;
    set(kAsleep, core.sleeping(), nvicNs_);
}

void VcdWriter::set(unsigned signal, bool level, uint64_t ns) {
    if (levels_[signal] == level)
        return;
    levels_[signal] = level;
    insert(Change{ns, uint8_t(signal), uint8_t(level)});
    if (ns > latestNs_) {
        latestNs_ = ns;
        uint64_t windowNs = nanoseconds(kWindowSeconds);
        if (ns >= windowNs && window_[head_].ns < ns - windowNs)
            settle(ns - windowNs);
    }
}

// Into the window behind every change made at or before its time.
void VcdWriter::insert(Change change) {
    size_t mask = window_.size() - 1;
    if (queued_ == window_.size()) {
        std::vector<Change> grown(window_.size() * 2);
        for (size_t i = 0; i < queued_; ++i)
            grown[i] = window_[(head_ + i) & mask];
        window_.swap(grown);
        head_ = 0;
        mask = window_.size() - 1;
    }
    size_t at = queued_++;
    for (; at > 0 && window_[(head_ + at - 1) & mask].ns > change.ns; --at)
        window_[(head_ + at) & mask] = window_[(head_ + at - 1) & mask];
    window_[(head_ + at) & mask] = change;
}

// Every change before `beforeNs` goes to the body in order of time, as the file has it.
void VcdWriter::settle(uint64_t beforeNs) {
    const size_t mask = window_.size() - 1;
    for (; queued_ > 0 && window_[head_].ns < beforeNs; head_ = (head_ + 1) & mask, --queued_) {
        const Change &c = window_[head_];
        if (used_ > sizeof text_ - 32) {
            std::fwrite(text_, 1, used_, body_);
            used_ = 0;
        }
        if (c.ns != bodyNs_) {
            text_[used_++] = '#';
            used_ = size_t(std::to_chars(text_ + used_, text_ + sizeof text_, c.ns).ptr - text_);
            text_[used_++] = '\n';
            bodyNs_ = c.ns;
        }
        text_[used_++] = char('0' + c.level);
        text_[used_++] = code(c.signal);
        text_[used_++] = '\n';
    }
}

void VcdWriter::finish() {
    settle(UINT64_MAX);
    std::fwrite(text_, 1, used_, body_);
    used_ = 0;
    const uint32_t declared = declaredIrqs();
    std::string header = declarations(declared), levels = startingLevels(declared);
    std::string end = "#";
    end.append(std::to_string(std::max(bodyNs_, nanoseconds(sim_.seconds())))).append("\n");
    if (inPlace_) {
        std::fputs(end.c_str(), out_);
        // The rest of the room, before the end of the definitions, as a comment of spaces.
        long room = kHeaderRoom - long(header.size() + levels.size() + sizeof "$comment\n$end\n");
        if (room < 0)
            throw std::logic_error("waveform header larger than its room");
        header.append("$comment\n").append(size_t(room) + 1, ' ').append("$end\n");
        std::rewind(out_);
        std::fputs((header + levels).c_str(), out_);
        std::fseek(out_, 0, SEEK_END);
        return;
    }
    std::fputs((header + levels).c_str(), out_);
    std::rewind(body_);
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, body_)) > 0;)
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
        text.append("$var wire 1 ").append(1, code(signal)).append(" ").append(name);
        text.append(" $end\n");
    };
    // A scope per pin function, holding the pins that carry it.
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        PinFunction f = swm.function(pin);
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
    return text + "$upscope $end\n$upscope $end\n";
}

// The end of the definitions and the level of every declared signal at time 0.
std::string VcdWriter::startingLevels(uint32_t declared) const {
    std::string text = "$enddefinitions $end\n#0\n$dumpvars\n";
    for (unsigned signal = 0; signal < kSignals; ++signal)
        if (signal < kIrqs || ((declared >> (signal - kIrqs)) & 1))
            text.append(1, char('0' + initial_[signal])).append(1, code(signal)).append("\n");
    return text + "$end\n";
}

} // namespace lpc810sim
