/*
 * Turns pin edges into a short list of marks per pin. An edge at least a quantum after the last
 * mark gets its own; a closer one turns that mark busy, and further edges only move lastEdge until
 * a quiet quantum lets change() or settle() close the stretch. New and altered marks also go to
 * fresh_ for takeFresh(). start() must come first, since change() reads the pin's last mark.
 */
#include "waveform.h"

#include <algorithm>

namespace lpc810web {

void Waveform::start(uint32_t levels, double seconds) {
    fresh_.clear();
    for (unsigned pin = 0; pin < kPins; ++pin) {
        pins_[pin] = Pin{};
        pins_[pin].level = (levels >> pin) & 1;
        mark(pin, seconds, pins_[pin].level ? kHigh : kLow);
    }
}

void Waveform::mark(unsigned pin, double seconds, uint8_t state) {
    Mark m{seconds, uint8_t(pin), state};
    pins_[pin].marks.push_back(m);
    fresh_.push_back(m);
}

void Waveform::change(unsigned pin, bool level, double seconds) {
    Pin &p = pins_[pin];
    // Blocks report an edge up to a cycle late: never before the mark it follows.
    seconds = std::max(seconds, p.busy ? p.lastEdge : p.marks.back().seconds);
    if (p.busy && seconds - p.lastEdge >= quantum_) {
        p.busy = false;
        // Closes with the level held through the gap, so this must come before p.level takes the
        // new one.
        mark(pin, p.lastEdge, p.level ? kHigh : kLow);
    }
    p.level = level;
    if (p.busy) {
        p.lastEdge = seconds;
        return;
    }
    Mark &last = p.marks.back();
    if (seconds - last.seconds >= quantum_) {
        mark(pin, seconds, level ? kHigh : kLow);
        return;
    }
    last.state = kBusy;
    fresh_.push_back(last);
    p.busy = true;
    p.lastEdge = seconds;
}

void Waveform::settle(double seconds) {
    for (unsigned pin = 0; pin < kPins; ++pin) {
        Pin &p = pins_[pin];
        if (p.busy && seconds - p.lastEdge >= quantum_) {
            p.busy = false;
            mark(pin, p.lastEdge, p.level ? kHigh : kLow);
        }
        // With a window of 4 at 7.5 the limit is 3.5: of marks at 0, 1, 2 and 7, those at 0 and 1
        // go.
        while (p.marks.size() > 1 && p.marks[1].seconds <= seconds - window_)
            p.marks.pop_front();
    }
}

std::vector<Waveform::Mark> Waveform::marks() const {
    std::vector<Mark> all;
    for (const Pin &p : pins_)
        all.insert(all.end(), p.marks.begin(), p.marks.end());
    return all;
}

std::vector<Waveform::Mark> Waveform::takeFresh() {
    std::vector<Mark> fresh;
    fresh.swap(fresh_);
    return fresh;
}

} // namespace lpc810web
