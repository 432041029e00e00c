#include "tick.h"

#include "bus.h"
#include "mrt.h"

#include <cstdlib>

namespace hostbus {

namespace {

timer_t activeTimer;
volatile uint32_t stopAtCount;
volatile uint32_t deliveredCount;

void disarm(timer_t timer) {
    const itimerspec off{};
    timer_settime(timer, 0, &off, nullptr);
}

void onTick(int) {
    Bus &bus = Bus::get();
    bus.setInterrupt(true);
    // An expiry with the channel's interrupt disabled is dropped: it is neither kept for later nor
    // counted.
    if ((bus.peek(reg::MRT0_CTRL) & 1) != 0) {
        bus.poke(reg::MRT0_STAT, bus.peek(reg::MRT0_STAT) | 1);
        lpc810::MRT_IRQHandler();
        deliveredCount = deliveredCount + 1;
        // The test is for equality, so a counter already past the limit does not stop the timer.
        if (lpc810::mrt_counter == stopAtCount)
            disarm(activeTimer);
    }
    bus.setInterrupt(false);
}

} // namespace

TickSource::TickSource(std::chrono::microseconds period, uint32_t stopAt) {
    stopAtCount = stopAt;
    deliveredCount = 0;

    struct sigaction action {};
    action.sa_handler = onTick;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kTickSignal, &action, &previous_);

    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = kTickSignal;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
        std::abort();
    activeTimer = timer_;

    // 1500000 us becomes 1 s and 500000000 ns. A period of 0 would leave the timer disarmed.
    const long ns = static_cast<long>(period.count()) * 1000;
    itimerspec every{};
    every.it_value = {ns / 1000000000, ns % 1000000000};
    every.it_interval = every.it_value;
    timer_settime(timer_, 0, &every, nullptr);
}

TickSource::~TickSource() {
    // No tick may run once the source is gone: block the signal, stop the timer, drop a pending
    // expiry, then restore the handler.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, kTickSignal);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    disarm(timer_);
    timer_delete(timer_);
    timespec zero{};
    while (sigtimedwait(&set, nullptr, &zero) == kTickSignal) {
    }
    sigaction(kTickSignal, &previous_, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

uint32_t TickSource::delivered() const {
    return deliveredCount;
}

} // namespace hostbus

// The core's interrupt mask on the host: the tick's signal blocked or let through. WFI waits for
// the next tick and lets it run (on the chip an interrupt pending under PRIMASK wakes it without
// running the handler; the host tests sleep only with interrupts on).
namespace {
void maskTick(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, hostbus::kTickSignal);
    pthread_sigmask(how, &set, nullptr);
}
} // namespace

void disableInterrupts() {
    maskTick(SIG_BLOCK);
}

void enableInterrupts() {
    maskTick(SIG_UNBLOCK);
}

void waitForInterrupt() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigdelset(&mask, hostbus::kTickSignal);
    sigsuspend(&mask);
}
