#include "vcd_body.h"

#include <charconv>

namespace lpc810sim {

namespace {

constexpr size_t kBatch = 8192;
// Batches the simulation may run ahead of the file by; it waits for the thread beyond that.
constexpr size_t kAhead = 16;
constexpr uint64_t kWindowNs = 1'000'000;

} // namespace

VcdBody::VcdBody(FILE *out, const std::array<bool, kSignals> &levels, const Timebase::Mapping &time)
    : out_(out), levels_(levels), time_(time) {
    batch_.notes.resize(kBatch);
    for (unsigned irq = 0; irq < 32; ++irq)
        pending_ |= uint32_t(levels[kIrqs + irq]) << irq;
    thread_ = std::thread([this] { write(); });
}

VcdBody::~VcdBody() {
    if (thread_.joinable())
        finish();
}

void VcdBody::timebase(const Timebase::Mapping &time) {
    batch_.mappings.emplace_back(fill_, time);
}

void VcdBody::handOff() {
    batch_.notes.resize(fill_);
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
    batch_.notes.resize(kBatch);
    batch_.mappings.clear();
    fill_ = 0;
}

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
            if (full_.empty())
                break;
            batch = std::move(full_.front());
            full_.pop_front();
        }
        changed_.notify_all();
        auto mapping = batch.mappings.begin();
        for (size_t i = 0; i < batch.notes.size(); ++i) {
            for (; mapping != batch.mappings.end() && mapping->first == i; ++mapping)
                time_ = mapping->second;
            take(batch.notes[i]);
        }
        for (; mapping != batch.mappings.end(); ++mapping)
            time_ = mapping->second;
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(batch));
    }
    settle(UINT64_MAX);
    std::fwrite(text_, 1, used_, out_);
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
        for (uint32_t changed = n.pending ^ pending_; changed != 0; changed &= changed - 1) {
            unsigned irq = unsigned(std::countr_zero(changed));
            set(kIrqs + irq, (n.pending >> irq) & 1, nvicNs_);
        }
        pending_ = n.pending;
        set(kAsleep, n.level, nvicNs_);
        return;
    }
}

void VcdBody::set(unsigned signal, bool level, uint64_t ns) {
    if (levels_[signal] == level)
        return;
    levels_[signal] = level;
    insert(Change{ns, uint8_t(signal), level});
    if (ns > latestNs_) {
        latestNs_ = ns;
        if (ns >= kWindowNs && window_[head_].ns < ns - kWindowNs)
            settle(ns - kWindowNs);
    }
}

// Into the window behind every change made at or before its time.
void VcdBody::insert(Change change) {
    size_t mask = window_.size() - 1;
    if (queued_ == window_.size()) {
        std::vector<Change> grown(window_.size() * 2);
        for (size_t i = 0; i < queued_; ++i)
            grown[i] = window_[(head_ + i) & mask];
        window_.swap(grown);
        head_ = 0;
        mask = window_.size() - 1;
    }
    size_t at = queued_++;
    for (; at > 0 && window_[(head_ + at - 1) & mask].ns > change.ns; --at)
        window_[(head_ + at) & mask] = window_[(head_ + at - 1) & mask];
    window_[(head_ + at) & mask] = change;
}

// Every change before `beforeNs` goes to the file in order of time.
void VcdBody::settle(uint64_t beforeNs) {
    const size_t mask = window_.size() - 1;
    for (; queued_ > 0 && window_[head_].ns < beforeNs; head_ = (head_ + 1) & mask, --queued_) {
        const Change &c = window_[head_];
        if (used_ > sizeof text_ - 32) {
            std::fwrite(text_, 1, used_, out_);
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

} // namespace lpc810sim
