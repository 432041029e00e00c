/*
 * Keeps the chip's pending timed actions and fires them in order of time. An event's slot_ mirrors
 * its index in pending_, so adding and removing need no search. An event scheduled while the core
 * runs also shortens that run, so that it fires in time.
 */
#include "scheduler.h"

namespace lpc810sim {

Event::Event(Scheduler &scheduler, std::function<void(uint64_t)> action)
    : scheduler_(scheduler), action_(std::move(action)), order_(scheduler.add()) {}

void Event::schedule(uint64_t cycle) {
    due_ = cycle;
    scheduler_.scheduled(this);
}

void Event::cancel() {
    due_ = kNever;
    if (slot_ != kIdle)
        scheduler_.remove(this);
}

void Event::state(StateIo &io) {
    uint64_t due = due_;
    io(due);
    if (!io.loading())
        return;
    if (due == kNever)
        cancel();
    else
        schedule(due);
}

void Scheduler::scheduled(Event *event) {
    if (event->slot_ == Event::kIdle) {
        event->slot_ = pending_.size();
        pending_.push_back(event);
    }
    if (running_)
        core_->limitRun(event->due_);
}

// The last event moves into the gap; the slot is marked idle at the end, as the event may itself
// be the last one.
void Scheduler::remove(Event *event) {
    Event *last = pending_.back();
    pending_[event->slot_] = last;
    last->slot_ = event->slot_;
    pending_.pop_back();
    event->slot_ = Event::kIdle;
}

uint64_t Scheduler::nextDue() const {
    uint64_t next = kNever;
    for (const Event *e : pending_)
        next = e->due_ < next ? e->due_ : next;
    return next;
}

bool Scheduler::advanceTo(uint64_t cycle) {
    bool fired = false;
    for (;;) {
        Event *first = nullptr;
        for (Event *e : pending_)
            if (e->due_ <= cycle && (first == nullptr || e->due_ < first->due_ ||
                                     (e->due_ == first->due_ && e->order_ < first->order_)))
                first = e;
        if (first == nullptr)
            break;
        uint64_t at = first->due_;
        // Idle before its action runs, so that the action can schedule the same event again.
        first->cancel();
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
