#pragma once

// The MRT interrupt on the host: a POSIX interval timer whose signal preempts the test's own
// thread at any instruction, as the interrupt preempts the main loop on the chip. Each expiry
// is one tick while MRT channel 0 has its interrupt enabled: the hardware raises the channel's
// interrupt flag and MRT_IRQHandler runs.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace hostbus {

constexpr int kTickSignal = SIGALRM;

class TickSource {
  public:
    // Ticks every `period`; stops ticking once a tick has brought mrt_counter to `stopAt`.
    explicit TickSource(std::chrono::microseconds period, uint32_t stopAt = UINT32_MAX);
    ~TickSource();
    TickSource(const TickSource &) = delete;
    TickSource &operator=(const TickSource &) = delete;

    // Ticks delivered so far (handler runs).
    uint32_t delivered() const;

  private:
    timer_t timer_;
    struct sigaction previous_;
};

} // namespace hostbus
