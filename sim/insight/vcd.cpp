#include "vcd.h"

#include "interrupts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <stdexcept>

namespace lpc810sim {

namespace {

constexpr double kWindowSeconds = 1e-3;

uint64_t nanoseconds(double seconds) {
    return uint64_t(seconds * 1e9 + 0.5);
}

// Identifier codes: printable characters from '!', one per signal.
char code(unsigned signal) {
    return char('!' + signal);
}

} // namespace

VcdWriter::VcdWriter(Simulator &sim, FILE *out) : sim_(sim), out_(out), body_(std::tmpfile()) {
    if (body_ == nullptr)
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

    chip.pins().onChange([this](const PinChange &c) { set(c.pin, c.level, c.seconds); });
    auto line = [this, &chip](unsigned signal) {
        return [this, &chip, signal](bool level, double cycle) {
            set(signal, level, chip.timebase().seconds(cycle));
        };
    };
    chip.usart().txd.connect(line(kTxd));
    chip.usart().rxd.connect(line(kRxd));
    core.onNvicOrSleep([this](uint64_t cycle) { nvicOrSleep(cycle); });
}

VcdWriter::~VcdWriter() {
    sim_.core().onNvicOrSleep(nullptr);
    std::fclose(body_);
}

void VcdWriter::nvicOrSleep(uint64_t cycle) {
    const armv6m::Core &core = sim_.core();
    uint32_t pending = core.pendingIrqs();
    double seconds = sim_.chip().timebase().seconds(double(cycle));
    for (uint32_t changed = pending ^ pending_; changed != 0; changed &= changed - 1) {
        unsigned irq = unsigned(std::countr_zero(changed));
        set(kIrqs + irq, (pending >> irq) & 1, seconds);
    }
    pending_ = pending;
    everPending_ |= pending;
    set(kAsleep, core.sleeping(), seconds);
}

void VcdWriter::set(unsigned signal, bool level, double seconds) {
    if (levels_[signal] == level)
        return;
    levels_[signal] = level;
    uint64_t ns = nanoseconds(seconds);
    auto at = window_.end();
    while (at != window_.begin() && std::prev(at)->ns > ns)
        --at;
    window_.insert(at, Change{ns, uint8_t(signal), uint8_t(level)});
    if (ns > latestNs_) {
        latestNs_ = ns;
        settle(ns - std::min(ns, nanoseconds(kWindowSeconds)));
    }
}

// Every change before `beforeNs` goes to the body in order of time, as the file has it.
void VcdWriter::settle(uint64_t beforeNs) {
    for (; !window_.empty() && window_.front().ns < beforeNs; window_.pop_front()) {
        const Change &c = window_.front();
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
    Lpc810 &chip = sim_.chip();
    uint32_t enabled = 0;
    sim_.core().debugRead(0xE000E100, 4, enabled); // NVIC ISER
    uint32_t declared = everPending_ | enabled;

    std::fprintf(out_, "$version lpc810-sim $end\n"
                       "$timescale 1ns $end\n$scope module lpc810 $end\n");
    // A scope per pin function, holding the pins that carry it.
    for (unsigned pin = 0; pin < Swm::kPins; ++pin) {
        PinFunction f = chip.swm().function(pin);
        bool first = true;
        for (unsigned before = 0; before < pin; ++before)
            first = first && chip.swm().function(before) != f;
        if (!first)
            continue;
        std::fprintf(out_, "$scope module %s $end\n", functionName(f));
        for (unsigned p = pin; p < Swm::kPins; ++p)
            if (chip.swm().function(p) == f)
                std::fprintf(out_, "$var wire 1 %c PIO0_%u $end\n", code(p), p);
        std::fprintf(out_, "$upscope $end\n");
    }
    std::fprintf(out_,
                 "$scope module USART0 $end\n$var wire 1 %c TXD $end\n$var wire 1 %c RXD $end\n"
                 "$upscope $end\n",
                 code(kTxd), code(kRxd));
    std::fprintf(out_, "$scope module NVIC_pending $end\n");
    for (unsigned irq = 0; irq < 32; ++irq)
        if ((declared >> irq) & 1) {
            std::fprintf(out_, "$var wire 1 %c %s $end\n", code(kIrqs + irq), irqName(irq).c_str());
        }
    std::fprintf(out_,
                 "$upscope $end\n$scope module core $end\n$var wire 1 %c asleep $end\n"
                 "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n",
                 code(kAsleep));
    auto shown = [declared](unsigned signal) {
        return signal < kIrqs || ((declared >> (signal - kIrqs)) & 1);
    };
    for (unsigned signal = 0; signal < kSignals; ++signal)
        if (shown(signal))
            std::fprintf(out_, "%d%c\n", int(initial_[signal]), code(signal));
    std::fprintf(out_, "$end\n");

    std::fwrite(text_, 1, used_, body_);
    std::rewind(body_);
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, body_)) > 0;)
        std::fwrite(block, 1, n, out_);
    std::fprintf(out_, "#%llu\n",
                 (unsigned long long)std::max(bodyNs_, nanoseconds(sim_.seconds())));
}

} // namespace lpc810sim
