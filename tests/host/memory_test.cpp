// The firmware's memory functions against what the C library defines them to do.
#include "memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

namespace {

using Buffer = std::array<unsigned char, 16>;

// Index i holds i + 1, so no two bytes are equal and none is 0; a byte that is moved wrongly or
// cleared shows up.
Buffer counting() {
    Buffer b;
    std::iota(b.begin(), b.end(), 1);
    return b;
}

TEST(MemoryTest, SetAndCopy) {
    Buffer b = counting();
    EXPECT_EQ(lpc810::memset(b.data() + 2, 0x1AB, 3), b.data() + 2);
    // Indexes 2 to 4 are set; 1 and 5 must keep their 2 and 6.
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 0xAB) << "the value is converted to unsigned char";
    EXPECT_EQ(b[4], 0xAB);
    EXPECT_EQ(b[5], 6);

    Buffer to{};
    Buffer from = counting();
    EXPECT_EQ(lpc810::memcpy(to.data(), from.data(), 16), to.data());
    EXPECT_EQ(to, from);
    EXPECT_EQ(lpc810::memset(to.data(), 0, 0), to.data());
    EXPECT_EQ(to, from) << "a length of 0 writes nothing";
}

struct MoveCase {
    const char *name;
    size_t to, from, length;
};

TEST(MemoryTest, MoveOverlappingEitherWay) {
    // Moving 0 to 3 must copy from the end, or byte 3 is overwritten before it is read; moving 3
    // to 0 must copy from the start.
    const MoveCase cases[] = {
        {"forward overlap", 3, 0, 10}, {"backward overlap", 0, 3, 10}, {"same place", 4, 4, 8},
        {"apart", 10, 0, 5},           {"adjacent", 5, 0, 5},          {"nothing", 1, 0, 0},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        Buffer ours = counting(), theirs = counting();
        EXPECT_EQ(lpc810::memmove(ours.data() + c.to, ours.data() + c.from, c.length),
                  ours.data() + c.to);
        std::memmove(theirs.data() + c.to, theirs.data() + c.from, c.length);
        // Comparing whole buffers also catches writes outside the moved range.
        EXPECT_EQ(ours, theirs);
    }
}

TEST(MemoryTest, CompareBySignOfTheFirstDifferenceAsUnsigned) {
    // As a signed char 0x80 would be negative and turn the order round. Against c, index 1 must
    // decide (2 below 3), although index 2 points the other way.
    const unsigned char a[] = {1, 2, 0x80}, b[] = {1, 2, 0x01}, c[] = {1, 3, 0};
    EXPECT_GT(lpc810::memcmp(a, b, 3), 0) << "0x80 is above 0x01 as unsigned char";
    EXPECT_LT(lpc810::memcmp(b, a, 3), 0);
    EXPECT_EQ(lpc810::memcmp(a, b, 2), 0);
    EXPECT_LT(lpc810::memcmp(a, c, 3), 0);
    EXPECT_EQ(lpc810::memcmp(a, c, 0), 0);
}

} // namespace
