#include "counts.h"

namespace armv6m {

namespace {

void add(Counts::Count &to, const Counts::Count &from) {
    to.executed += from.executed;
    to.taken += from.taken;
}

} // namespace

// A code region of another place or size: what the old one counted is kept by address.
void Counts::cover(uint32_t base, uint32_t size) {
    if (base == base_ && size / 2 == region_.size()) {
        return;
    }
    for (size_t i = 0; i < region_.size(); ++i) {
        if (region_[i].executed != 0) {
            add(outside_[base_ + 2 * uint32_t(i)], region_[i]);
        }
    }
    base_ = base;
    region_.assign(size / 2, Count{});
}

Counts::Block &Counts::block(std::vector<uint32_t> addresses) {
    size_t n = addresses.size();
    return blocks_.emplace_back(Block{std::move(addresses), std::make_unique<uint64_t[]>(n),
                                      std::make_unique<uint64_t[]>(n)});
}

std::unordered_map<uint32_t, Counts::Count> Counts::byAddress() const {
    std::unordered_map<uint32_t, Count> counts = outside_;
    for (size_t i = 0; i < region_.size(); ++i) {
        if (region_[i].executed != 0) {
            add(counts[base_ + 2 * uint32_t(i)], region_[i]);
        }
    }
    // An instruction of a block ran each time the block left at it or after it.
    for (const Block &b : blocks_) {
        Count ran;
        for (size_t i = b.addresses.size(); i-- > 0;) {
            ran.executed += b.leftAfter[i];
            if (ran.executed != 0) {
                add(counts[b.addresses[i]], Count{ran.executed, b.taken[i]});
            }
        }
    }
    return counts;
}

} // namespace armv6m
