#pragma once

#include "linkage.h"

#include <stdint.h>

// Flash programming and identification through the boot ROM's IAP entry. Flash is written in
// pages of 64 bytes and erased in pages or in sectors of 1 KB; the page being written must not
// hold the code that runs. While the ROM erases or writes (about 100 ms and 1 ms per page) the
// flash cannot be read, so the calls turn interrupts off for their duration.

// The ROM's status codes.
enum IapStatus : uint32_t {
    IAP_SUCCESS = 0,
    IAP_INVALID_COMMAND = 1,
    IAP_SRC_ADDR_ERROR = 2,
    IAP_DST_ADDR_ERROR = 3,
    IAP_SRC_ADDR_NOT_MAPPED = 4,
    IAP_DST_ADDR_NOT_MAPPED = 5,
    IAP_COUNT_ERROR = 6,
    IAP_INVALID_SECTOR = 7,
    IAP_SECTOR_NOT_BLANK = 8,
    IAP_SECTOR_NOT_PREPARED = 9,
    IAP_COMPARE_ERROR = 10,
    IAP_BUSY = 11,
};

constexpr uint32_t IAP_PAGE_SIZE = 64;
constexpr uint32_t IAP_SECTOR_SIZE = 1024;
constexpr uint32_t IAP_PART_LPC810 = 0x00008100; // LPC810M021FN8

LPC_API_BEGIN

// The flash page at `address` (a multiple of IAP_PAGE_SIZE) erased and written with the 64
// bytes of `data`, then compared with them: IAP_SUCCESS, or the status of the step that failed
// (IAP_COMPARE_ERROR when the flash does not read back what was written). The ROM is told the
// clock as SystemCoreClock says.
IapStatus iapWritePage(uint32_t address, const uint32_t data[IAP_PAGE_SIZE / 4]);

// The part identification number, IAP_PART_LPC810 on the LPC810.
IapStatus iapReadPartId(uint32_t *id);

// The device's 128-bit serial number, least significant word first.
IapStatus iapReadUid(uint32_t uid[4]);

#if defined(LPC810_HOST)
// The host tests' stand-in for the ROM entry: command table, result table.
extern void (*iapEntry)(uint32_t *command, uint32_t *result);
#endif

LPC_API_END
