#pragma once

// A recorded register bus for the drivers built with LPC810_HOST. Each register returns the last
// value written (0 until then) unless a test holds some of its bits or gives it a sequence of
// values to return; every access is recorded in order. A test can make the bus throw BusStop at a
// chosen access, the way out of a busy wait or an endless loop; a main line that runs away all the
// same fails its test with an exception.
//
// The interrupt side (tick.h) uses the bus from a signal handler. Accesses from the main line
// block that signal while they run, so each access is indivisible, as on the chip.
#include "registers.h"

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

namespace hostbus {

enum class Op { R, W };
constexpr Op R = Op::R;
constexpr Op W = Op::W;

struct Access {
    Op op;
    uint32_t address;
    uint32_t value;
    bool fromInterrupt = false;

    bool operator==(const Access &o) const {
        return op == o.op && address == o.address && value == o.value;
    }
};

std::ostream &operator<<(std::ostream &os, const Access &a);
using Trace = std::vector<Access>;

struct BusStop {};

class Bus {
  public:
    static Bus &get();

    // Forgets all values, holds, stop conditions and the trace.
    void reset();

    // Sets or reads a register as the hardware does, without recording.
    void poke(uint32_t address, uint32_t value);
    uint32_t peek(uint32_t address) const;

    // Reads of `address` see the bits in `mask` as in `bits`, whatever is written.
    void hold(uint32_t address, uint32_t mask, uint32_t bits);

    // Reads of `address` from the main line return `values` in order, the last one from then
    // on, whatever is written: a status register that moves on as the hardware works.
    void sequence(uint32_t address, std::vector<uint32_t> values);

    // Throw BusStop at the `count`-th access of `op` to `address` from the main line; a write is
    // recorded and takes effect first.
    void stopAt(Op op, uint32_t address, unsigned count);

    // The accesses so far, of the main line only or of both sides.
    Trace mainTrace() const;
    const Trace &fullTrace() const { return trace_; }

    uint32_t read(uint32_t address);
    void write(uint32_t address, uint32_t value);

    // Set while the simulated interrupt handler runs.
    void setInterrupt(bool inInterrupt) { inInterrupt_ = inInterrupt; }

  private:
    bool stopDue(Op op, uint32_t address);
    void record(const Access &a);

    std::map<uint32_t, uint32_t> values_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> holds_;
    std::map<uint32_t, std::deque<uint32_t>> sequences_;
    Trace trace_;
    struct Stop {
        Op op;
        uint32_t address;
        unsigned remaining;
    };
    std::vector<Stop> stops_;
    bool inInterrupt_ = false;
};

// Resets the bus and returns it: a fresh bus for each test.
inline Bus &freshBus() {
    Bus::get().reset();
    return Bus::get();
}

// Compares two traces whole; on a difference it names the first differing row and lists both.
void expectTrace(const Trace &actual, const Trace &expected);

} // namespace hostbus
