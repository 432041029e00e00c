#pragma once

#include <functional>
#include <string>

namespace lpc810board {

// Where the decoders of the board's buses report what went over a bus: one transaction per call,
// at the time it began. `text` is the line after the time, starting with the bus:
//   i2c 0x50 W 00+ 41+ 42+        an address and direction, then each byte with + (ACK) or - (NACK)
//   i2c 0x51 R nack               an address nobody acknowledged
//   spi PIO0_3 mosi 9f 00 00 00 miso ff ef 40 18
// A repeated start begins a new transaction.
using BusLog = std::function<void(double seconds, const std::string &text)>;

} // namespace lpc810board
