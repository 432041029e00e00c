/*
 * Runs the boot ROM's flash and identification commands: each is a table of words led by its
 * command code, handed to one ROM entry that fills a result table. A page write chains prepare and
 * erase, prepare and copy, then compare, and stops at the first status other than IAP_SUCCESS.
 * Interrupts are masked around each single ROM call, so pending ones can run between the steps.
 */
#include "iap.h"

#include "system_LPC8xx.h"

namespace {

enum : uint32_t {
    PREPARE = 50,
    COPY_RAM_TO_FLASH = 51,
    READ_PART_ID = 54,
    COMPARE = 56,
    READ_UID = 58,
    ERASE_PAGE = 59,
};

// 1024 / 64 = 16 pages to a sector.
constexpr uint32_t SECTOR_OF_PAGE = IAP_SECTOR_SIZE / IAP_PAGE_SIZE;

#if !defined(LPC810_HOST)
using Entry = void (*)(uint32_t *, uint32_t *);

// The ROM's entry, Thumb code.
Entry entry() {
    return reinterpret_cast<Entry>(0x1FFF1FF1);
}

// Interrupts stay off while the ROM holds the flash, and as they were after.
uint32_t interruptsOff() {
    uint32_t primask;
    // PRIMASK is read before cpsid, so a caller that had interrupts masked already gets them back
    // masked.
    __asm__ volatile("mrs %0, primask\n\tcpsid i" : "=r"(primask)::"memory");
    return primask;
}

void interruptsBack(uint32_t primask) {
    __asm__ volatile("msr primask, %0" ::"r"(primask) : "memory");
}
#else
auto entry() {
    // Null until a host test assigns it, which must happen before the first call.
    return lpc810::iapEntry;
}
uint32_t interruptsOff() {
    return 0;
}
void interruptsBack(uint32_t) {}
#endif

// The tables in RAM, as the ROM wants them; results[0] is the status.
IapStatus call(uint32_t *command, uint32_t *results) {
    const uint32_t primask = interruptsOff();
    entry()(command, results);
    interruptsBack(primask);
    return static_cast<IapStatus>(results[0]);
}

// The ROM protects the sector again after an erase or a copy, so each needs its own prepare.
IapStatus prepared(uint32_t sector, uint32_t *command) {
    uint32_t prepare[3] = {PREPARE, sector, sector};
    uint32_t results[1];
    IapStatus status = call(prepare, results);
    if (status != IAP_SUCCESS)
        return status;
    uint32_t step[5];
    // Five words are read whatever the command, so shorter tables must be padded, as the erase
    // table is.
    for (uint32_t i = 0; i < 5; ++i)
        step[i] = command[i];
    return call(step, results);
}

} // namespace

LPC_API_BEGIN

#if defined(LPC810_HOST)
void (*iapEntry)(uint32_t *, uint32_t *) = nullptr;
#endif

IapStatus iapWritePage(uint32_t address, const uint32_t data[IAP_PAGE_SIZE / 4]) {
    const uint32_t kHz = SystemCoreClock / 1000;
    // Address 0x8C0 (2240) gives page 35 and sector 2.
    const uint32_t page = address / IAP_PAGE_SIZE, sector = page / SECTOR_OF_PAGE;
    if (address % IAP_PAGE_SIZE != 0)
        return IAP_DST_ADDR_ERROR;
    uint32_t erase[5] = {ERASE_PAGE, page, page, kHz, 0};
    IapStatus status = prepared(sector, erase);
    if (status != IAP_SUCCESS)
        return status;
    // The ROM reads the source from RAM: a copy on the stack wherever `data` lives.
    uint32_t copy[IAP_PAGE_SIZE / 4];
    for (uint32_t i = 0; i < IAP_PAGE_SIZE / 4; ++i)
        copy[i] = data[i];
    const uint32_t source = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy));
    uint32_t write[5] = {COPY_RAM_TO_FLASH, address, source, IAP_PAGE_SIZE, kHz};
    if ((status = prepared(sector, write)) != IAP_SUCCESS)
        return status;
    // Comparing only reads flash, so no prepare is needed.
    uint32_t compare[4] = {COMPARE, address, source, IAP_PAGE_SIZE};
    uint32_t results[2];
    return call(compare, results);
}

IapStatus iapReadPartId(uint32_t *id) {
    uint32_t command[1] = {READ_PART_ID};
    uint32_t results[2];
    const IapStatus status = call(command, results);
    *id = results[1];
    return status;
}

IapStatus iapReadUid(uint32_t uid[4]) {
    uint32_t command[1] = {READ_UID};
    uint32_t results[5];
    const IapStatus status = call(command, results);
    // Copied whatever the status; meaningful only with IAP_SUCCESS.
    for (uint32_t i = 0; i < 4; ++i)
        uid[i] = results[i + 1];
    return status;
}

LPC_API_END
