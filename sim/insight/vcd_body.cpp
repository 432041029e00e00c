/*
 * Carries notes from the simulation's thread to a writing thread that puts them into the file in
 * order of time. The simulation fills batch_ and handOff() queues it in full_; write() converts
 * each note to nanoseconds, sorts it into the ring window_ and formats what has left the
 * reordering window. The mutex guards full_, spare_ and done_, while the levels, the clock mapping
 * and the window belong to the writing thread once it runs.
 */
#include "vcd_body.h"

#include <charconv>

namespace lpc810sim {

namespace {

// Batches the simulation may run ahead of the file by; it waits for the thread beyond that.
constexpr size_t kAhead = 16;
// How far a change may lie behind the latest one and still find its place.
constexpr uint64_t kWindowNs = 1'000'000;

} // namespace

VcdBody::VcdBody(FILE *out, const std::array<bool, kSignals> &levels, const Timebase::Mapping &time)
    : out_(out), levels_(levels), time_(time) {
    // Matches the starting levels, so that the first NVIC note yields only real changes.
    for (unsigned irq = 0; irq < 32; ++irq)
        pending_ |= uint32_t(levels[kIrqs + irq]) << irq;
    thread_ = std::thread([this] { write(); });
}

VcdBody::~VcdBody() {
    if (thread_.joinable())
        finish();
}

void VcdBody::timebase(const Timebase::Mapping &time) {
    // The count is the index of the next note: a mapping that comes after notes 0 to 2 is stored
    // with 3 and applies from note 3 on.
    batch_.mappings.emplace_back(batch_.count, time);
}

// The batch to the thread, and one to fill: a spare one once the thread has given some back.
void VcdBody::handOff() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < kAhead; });
    full_.push_back(std::move(batch_));
    if (spare_.empty()) {
        batch_ = Batch{};
    } else {
        batch_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    // A spare batch still has its old count and mappings, which would otherwise be applied again.
    batch_.count = 0;
    batch_.mappings.clear();
}

// Hands over the last batch even if partly filled or empty. To be called once, since joining a
// joined thread throws; the destructor checks for that.
uint64_t VcdBody::finish() {
    handOff();
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return bodyNs_;
}

void VcdBody::write() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return done_ || !full_.empty(); });
            // The queue is looked at before the end, so batches handed over before done_ was set
            // are still written.
            if (full_.empty())
                break;
            batch = std::move(full_.front());
            full_.pop_front();
        }
        changed_.notify_all();
        auto mapping = batch.mappings.begin();
        for (size_t i = 0; i < batch.count; ++i) {
            for (; mapping != batch.mappings.end() && mapping->first == i; ++mapping)
                time_ = mapping->second;
            take(batch.notes[i]);
        }
        // Mappings noted after the batch's last note have to carry over to the next batch.
        for (; mapping != batch.mappings.end(); ++mapping)
            time_ = mapping->second;
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(batch));
    }
    settle(UINT64_MAX);
    std::fwrite(text_.data(), 1, used_, out_);
    used_ = 0;
}

void VcdBody::take(const Note &n) {
    switch (n.kind) {
    case Kind::seconds:
        set(n.signal, n.level, nanoseconds(std::bit_cast<double>(n.when)));
        return;
    case Kind::cycle:
        set(n.signal, n.level, nanoseconds(time_.seconds(std::bit_cast<double>(n.when))));
        return;
    case Kind::nvic:
        // Changes at one cycle share its time.
        if (n.when != nvicCycle_) {
            nvicCycle_ = n.when;
            nvicNs_ = nanoseconds(time_.seconds(double(n.when)));
        }
        // Visits the differing bits from the lowest up. From 0b0101 to 0b0110 the difference is
        // 0b0011: IRQ 0 falls, then IRQ 1 rises.
        for (uint32_t changed = n.pending ^ pending_; changed != 0; changed &= changed - 1) {
            unsigned irq = unsigned(std::countr_zero(changed));
            set(kIrqs + irq, (n.pending >> irq) & 1, nvicNs_);
        }
        pending_ = n.pending;
        set(kAsleep, n.level, nvicNs_);
        return;
    case Kind::volts:
        setVolts(n.signal, std::bit_cast<float>(n.pending),
                 nanoseconds(std::bit_cast<double>(n.when)));
        return;
    }
}

void VcdBody::set(unsigned signal, bool level, uint64_t ns) {
    if (levels_[signal] == level)
        return;
    levels_[signal] = level;
    queue(Change{ns, uint8_t(signal), level, 0});
}

// Every one, even at the same voltage: a ramp starting there is a point of the line.
void VcdBody::setVolts(unsigned signal, float volts, uint64_t ns) {
    queue(Change{ns, uint8_t(signal), false, volts});
}

void VcdBody::queue(Change change) {
    const uint64_t ns = change.ns;
    insert(change);
    if (ns > latestNs_) {
        latestNs_ = ns;
        // The first test keeps the unsigned subtraction from wrapping during the first
        // millisecond. With the latest change at 3,000,000 ns, those before 2,000,000 are written.
        if (ns >= kWindowNs && window_[head_].ns < ns - kWindowNs)
            settle(ns - kWindowNs);
    }
}

// Into the window behind every change made at or before its time.
void VcdBody::insert(Change change) {
    if (queued_ == window_.size()) {
        // Doubling keeps the size a power of two, which the index masks rely on; the copy unrolls
        // the ring to start at 0.
        std::vector<Change> grown(window_.size() * 2);
        for (size_t i = 0; i < queued_; ++i)
            grown[i] = window_[(head_ + i) & (window_.size() - 1)];
        window_.swap(grown);
        head_ = 0;
    }
    // Locals, as the stores into the window could otherwise be the members'.
    Change *window = window_.data();
    const size_t mask = window_.size() - 1, head = head_;
    // Searches from the back, where a nearly ordered stream needs few moves. Adding 20 to 10, 20,
    // 30 moves only the 30, and the new 20 lands behind the old one, keeping the order of noting.
    size_t at = queued_++;
    for (; at > 0 && window[(head + at - 1) & mask].ns > change.ns; --at)
        window[(head + at) & mask] = window[(head + at - 1) & mask];
    window[(head + at) & mask] = change;
}

// Every change before `beforeNs` goes to the file in order of time.
void VcdBody::settle(uint64_t beforeNs) {
    const Change *window = window_.data();
    const size_t mask = window_.size() - 1;
    size_t head = head_, queued = queued_, used = used_;
    uint64_t bodyNs = bodyNs_;
    char *const text = text_.data();
    const size_t room = text_.size();
    for (; queued > 0 && window[head].ns < beforeNs; head = (head + 1) & mask, --queued) {
        const Change c = window[head];
        if (used > room - 32) {
            std::fwrite(text, 1, used, out_);
            used = 0;
        }
        // Changes at the same time share one time line.
        if (c.ns != bodyNs) {
            text[used++] = '#';
            used = size_t(std::to_chars(text + used, text + room, c.ns).ptr - text);
            text[used++] = '\n';
            bodyNs = c.ns;
        }
        if (c.signal >= kVolts) {
            text[used++] = 'r';
            used = size_t(std::to_chars(text + used, text + room, c.volts).ptr - text);
            text[used++] = ' ';
            text[used++] = code(c.signal);
            text[used++] = '\n';
            continue;
        }
        text[used] = char('0' + c.level);
        text[used + 1] = code(c.signal);
        text[used + 2] = '\n';
        used += 3;
    }
    head_ = head;
    queued_ = queued;
    used_ = used;
    bodyNs_ = bodyNs;
}

} // namespace lpc810sim
