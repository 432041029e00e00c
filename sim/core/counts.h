#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace armv6m {

// How often each instruction ran and each B<cond> was taken, kept while a run asks for it
// (Core::setCounts). The interpreter counts instruction by instruction; a translated block
// counts only the ways it leaves, from which the counts of its instructions follow exactly. A
// B<cond> taken to the instruction right after it counts as not taken: nothing tells the two
// apart. Skipped iterations of waiting loops are not counted: runs that count do so with the
// fast-forward off.
class Counts {
  public:
    struct Count {
        uint64_t executed = 0, taken = 0;
    };

    // ---- the interpreter ----
    // The code region, counted in a table of its own; what lies outside it goes by address.
    void cover(uint32_t base, uint32_t size);
    Count &at(uint32_t address) {
        uint32_t offset = address - base_;
        return offset < region_.size() * 2 ? region_[offset >> 1] : outside_[address];
    }

    // ---- translated code ----
    // A block of the instructions at `addresses`, in order, and its counters, which its code
    // writes: leftAfter[i] the times it left after running instructions 0..i, taken[i] the
    // times instruction i, a B<cond>, was taken.
    struct Block {
        std::vector<uint32_t> addresses;
        std::unique_ptr<uint64_t[]> leftAfter, taken;
    };
    Block &block(std::vector<uint32_t> addresses);

    // Every instruction that ran, by address.
    std::unordered_map<uint32_t, Count> byAddress() const;

  private:
    uint32_t base_ = 0;
    std::vector<Count> region_; // per halfword of the code region
    std::unordered_map<uint32_t, Count> outside_;
    std::deque<Block> blocks_; // their counters stay where the code points
};

} // namespace armv6m
