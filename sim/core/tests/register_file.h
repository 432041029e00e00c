#pragma once

#include <cstdint>
#include <map>

namespace armv6m::test {

// Stands in for the LPC810's peripherals in the lockstep run and the benchmark: the status
// bits the firmware polls, and the MRT channel 0 interrupt flag.
constexpr uint32_t kTimerIntval = 0x40004000, kTimerStat = 0x4000400C;
constexpr uint32_t kPllStat = 0x4004800C, kUartStat = 0x40064008;
constexpr unsigned kTimerIrq = 10;

// Returns the last value written, with the status bits the firmware polls reading 1.
struct RegisterFile {
    std::map<uint32_t, uint32_t> values;
    bool flag = false; // the timer's interrupt flag, STAT bit 0

    uint32_t read(uint32_t address) {
        if (address == kTimerStat) {
            return flag;
        }
        uint32_t value = values[address];
        if (address == kPllStat) {
            value |= 1; // PLL locked
        } else if (address == kUartStat) {
            value |= 4; // transmitter ready
        }
        return value;
    }
    void write(uint32_t address, uint32_t value) {
        if (address == kTimerStat) {
            flag = flag && !(value & 1);
        } else {
            values[address] = value;
        }
    }
    bool timerRunning() { return values[kTimerIntval] != 0; }
};

} // namespace armv6m::test
