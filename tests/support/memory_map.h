#pragma once

// The LPC810's memories, as the tests place code and data in them.
#include <cstdint>

namespace support {

constexpr uint32_t kFlashSize = 0x1000; // from address 0
constexpr uint32_t kSramBase = 0x10000000, kSramSize = 0x400;

} // namespace support
