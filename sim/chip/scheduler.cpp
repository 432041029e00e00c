#include "scheduler.h"

namespace lpc810sim {

Event::Event(Scheduler &scheduler, std::function<void(uint64_t)> action)
    : scheduler_(scheduler), action_(std::move(action)) {
    scheduler_.add(this);
}

void Event::schedule(uint64_t cycle) {
    due_ = cycle;
    scheduler_.scheduled(cycle);
}

void Scheduler::scheduled(uint64_t cycle) {
    if (running_)
        core_->limitRun(cycle);
}

uint64_t Scheduler::nextDue() const {
    uint64_t next = kNever;
    for (const Event *e : events_)
        next = e->due_ < next ? e->due_ : next;
    return next;
}

bool Scheduler::advanceTo(uint64_t cycle) {
    bool fired = false;
    for (;;) {
        Event *first = nullptr;
        for (Event *e : events_)
            if (e->due_ <= cycle && (first == nullptr || e->due_ < first->due_))
                first = e;
        if (first == nullptr)
            break;
        uint64_t at = first->due_;
        first->due_ = kNever;
        if (at > now_)
            now_ = at;
        first->action_(at);
        fired = true;
    }
    if (cycle > now_)
        now_ = cycle;
    return fired;
}

} // namespace lpc810sim
