#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>

namespace lpc810sim {

// The ROM's power API, reached through the driver table at 0x1FFF1FF8 (its fourth entry points
// to set_pll and set_power).
// set_pll(cmd, result): cmd = {PLL input kHz, wanted system clock kHz, mode, time-out}, mode 0
// equal, 1 lower or equal, 2 greater or equal, 3 approximately; result = {status, system clock
// kHz}: 0 success, 1 invalid frequency, 2 invalid mode, 3 frequency not found. The ROM powers the
// PLL and sets it up, waits for its lock, then sets SYSAHBCLKDIV and takes the PLL as the main
// clock. The time-out is not needed: the PLL always locks.
// set_power(cmd, result): cmd = {system clock MHz, mode 0-3, system clock MHz}; result = {status}:
// 0 success, 1 invalid frequency, 2 invalid mode. It tunes the chip's internal supply for the
// clock, which the model has nothing of: only the arguments are checked.
class PowerApi {
  public:
    static constexpr uint32_t kMaxKhz = 30000;
    struct Registers {
        std::function<uint32_t(uint32_t)> read;
        std::function<void(uint32_t, uint32_t)> write;
    };
    explicit PowerApi(Registers registers) : registers_(std::move(registers)) {}

    // set_pll's first part, before the lock: `p` the command table; fills `out` (status, kHz).
    void setPll(const uint32_t p[4], uint32_t out[2]);
    // Its second part, once SYSPLLSTAT reports the lock.
    void switchToPll();
    uint32_t setPower(const uint32_t p[3]);
    void state(StateIo &io) { io(divider_); }

  private:
    Registers registers_;
    uint32_t divider_ = 1;
};

} // namespace lpc810sim
