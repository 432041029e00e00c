#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace armv6m::test {

struct Segment {
    uint32_t address; // load (physical) address
    std::vector<uint8_t> bytes;
};

// The loadable segments of a 32-bit ELF file; throws when it cannot be read.
std::vector<Segment> loadElf(const std::string &path);

} // namespace armv6m::test
