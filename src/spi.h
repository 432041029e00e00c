#pragma once

#include "linkage.h"

#include <stdint.h>

// A pin argument of spiInit for a signal left off the pads.
constexpr uint32_t SPI_NO_PIN = 0xFF;

// spiInit's clock modes: SCK's level between frames (CPOL) and the edge that changes the data
// (CPHA); the data is sampled on the other edge.
constexpr uint32_t SPI_MODE_0 = 0;       // SCK rests low, data sampled on the rising edge
constexpr uint32_t SPI_MODE_1 = 1u << 4; // SCK rests low, sampled on the falling edge
constexpr uint32_t SPI_MODE_2 = 1u << 5; // SCK rests high, sampled on the falling edge
constexpr uint32_t SPI_MODE_3 = 3u << 4; // SCK rests high, sampled on the rising edge

// A spiTransfer flag: no end of transfer after the last frame. SSEL stays asserted and the
// next transfer goes on where this one stopped; the last call of a series goes without it.
constexpr uint32_t SPI_KEEP_SELECTED = 1;

LPC_API_BEGIN

// Resets SPI0 and makes it a master, most significant bit first, in `mode`, with SCK, MOSI, MISO
// and SSEL on PIO0_<pin> (0 to 5 on the LPC810) or SPI_NO_PIN: no MISO for a part that only
// listens, no SSEL when the application drives a GPIO as the chip select. SSEL is active low.
// SCK runs at most at `rate` Hz: valid for SystemCoreClock / 65536 <= rate <= SystemCoreClock.
void spiInit(uint32_t sckPin, uint32_t mosiPin, uint32_t misoPin, uint32_t sselPin, uint32_t rate,
             uint32_t mode);

// Sends `count` frames of `bits` bits (1 to 16, the low bits of each element) from `tx`, or
// zeros when `tx` is null, and stores the frames received at the same time in `rx` unless it is
// null. SSEL is asserted before the first frame and stays so until after the last, unless
// `flags` holds SPI_KEEP_SELECTED; without it the call returns once SSEL is released. A count
// of 0 sends nothing.
void spiTransfer(const uint16_t *tx, uint16_t *rx, uint32_t count, uint32_t bits, uint32_t flags);

// spiTransfer of `length` 8-bit frames from and to byte buffers.
void spiTransferBytes(const uint8_t *tx, uint8_t *rx, uint32_t length, uint32_t flags);

LPC_API_END
