// Talks to a 25-series SPI NOR flash: prints its JEDEC ID, erases the 4 KB sector at 0, checks
// that its first page reads erased, programs that page with the bytes 0 to 255, reads it back
// and prints the first bytes and how many came back as written, on UART0 (115200 baud, 8N1, TXD
// on PIO0_4):
//   JEDEC ID EF 40 16
//   sector 0 erased: 256 of 256 bytes read FF
//   page 0 programmed
//   read back 00 01 02 03 04 05 06 07: 256 of 256 bytes as written
// A flash that stays busy past its data sheet's longest erase or program time, or an ID of all
// ones or all zeros (no flash answering), is reported and ends the run.
//
// Wiring: SCK on PIO0_3 to CLK, MOSI on PIO0_2 to DI, MISO on PIO0_0 to DO, SSEL on PIO0_1 to
// /CS (pulled up to VDD, so the flash stays deselected while the LPC810 starts); /WP and /HOLD
// to VDD.
#include "LPC8xx.h"
#include "mrt.h"
#include "pins.h"
#include "printf.h"
#include "spi.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t SCK_PIN = 3;  // SWCLK until pinsFreeSwd
constexpr uint32_t MOSI_PIN = 2; // SWDIO until pinsFreeSwd
constexpr uint32_t MISO_PIN = 0;
constexpr uint32_t SSEL_PIN = 1;
constexpr uint32_t SPI_RATE = 1000000;

constexpr uint8_t READ_JEDEC_ID = 0x9F;
constexpr uint8_t READ_STATUS = 0x05;
constexpr uint8_t WRITE_ENABLE = 0x06;
constexpr uint8_t READ_DATA = 0x03;
constexpr uint8_t PAGE_PROGRAM = 0x02;
constexpr uint8_t SECTOR_ERASE = 0x20;
constexpr uint8_t STATUS_BUSY = 1u << 0;

constexpr uint32_t PAGE_BYTES = 256;
constexpr uint32_t SHOWN_BYTES = 8;
// Longest times with BUSY set, with room to spare: 4 KB erase up to 400 ms, page program 3 ms.
constexpr uint32_t ERASE_LIMIT_MS = 1000;
constexpr uint32_t PROGRAM_LIMIT_MS = 20;

uint8_t pageByte(uint32_t i) {
    return static_cast<uint8_t>(i);
}

void command(uint8_t instruction) {
    spiTransferBytes(&instruction, nullptr, 1, 0);
}

// The instruction and a 24-bit address; `flags` SPI_KEEP_SELECTED for the data that follows.
void commandAt(uint8_t instruction, uint32_t address, uint32_t flags) {
    const uint8_t bytes[] = {instruction, static_cast<uint8_t>(address >> 16),
                             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    spiTransferBytes(bytes, nullptr, sizeof bytes, flags);
}

// Polls the status register once a millisecond; false if BUSY outlasts `limitMs`.
bool awaitReady(uint32_t limitMs) {
    for (uint32_t ms = 0;; ++ms) {
        const uint8_t tx[2] = {READ_STATUS, 0};
        uint8_t rx[2];
        spiTransferBytes(tx, rx, 2, 0);
        if ((rx[1] & STATUS_BUSY) == 0)
            return true;
        if (ms == limitMs)
            return false;
        mrtDelay(1);
    }
}

// Reads the page at `address` one byte at a time and counts the bytes equal to `expected(i)`;
// the first SHOWN_BYTES go to `shown` when it is given.
uint32_t countMatching(uint32_t address, uint8_t (*expected)(uint32_t), uint8_t *shown) {
    commandAt(READ_DATA, address, SPI_KEEP_SELECTED);
    uint32_t matching = 0;
    for (uint32_t i = 0; i < PAGE_BYTES; ++i) {
        uint8_t byte;
        spiTransferBytes(nullptr, &byte, 1, i + 1 < PAGE_BYTES ? SPI_KEEP_SELECTED : 0);
        matching += byte == expected(i);
        if (shown != nullptr && i < SHOWN_BYTES)
            shown[i] = byte;
    }
    return matching;
}

uint8_t erasedByte(uint32_t) {
    return 0xFF;
}

void run() {
    const uint8_t idCommand[4] = {READ_JEDEC_ID};
    uint8_t id[4];
    spiTransferBytes(idCommand, id, 4, 0);
    printf("JEDEC ID %02X %02X %02X\n", id[1], id[2], id[3]);
    // A MISO nobody drives reads all ones through the pad's pull-up, or all zeros.
    if ((id[1] == 0xFF && id[2] == 0xFF && id[3] == 0xFF) || (id[1] | id[2] | id[3]) == 0) {
        printf("no flash answers\n");
        return;
    }

    command(WRITE_ENABLE);
    commandAt(SECTOR_ERASE, 0, 0); // the erase starts as SSEL goes high after the address
    if (!awaitReady(ERASE_LIMIT_MS)) {
        printf("sector erase: flash still busy after %u ms\n", ERASE_LIMIT_MS);
        return;
    }
    printf("sector 0 erased: %u of %u bytes read FF\n", countMatching(0, erasedByte, nullptr),
           PAGE_BYTES);

    command(WRITE_ENABLE);
    commandAt(PAGE_PROGRAM, 0, SPI_KEEP_SELECTED);
    for (uint32_t i = 0; i < PAGE_BYTES; ++i) {
        const uint8_t byte = pageByte(i);
        spiTransferBytes(&byte, nullptr, 1, i + 1 < PAGE_BYTES ? SPI_KEEP_SELECTED : 0);
    }
    if (!awaitReady(PROGRAM_LIMIT_MS)) {
        printf("page program: flash still busy after %u ms\n", PROGRAM_LIMIT_MS);
        return;
    }
    printf("page 0 programmed\n");

    uint8_t shown[SHOWN_BYTES];
    const uint32_t matching = countMatching(0, pageByte, shown);
    printf("read back");
    for (uint8_t byte : shown)
        printf(" %02X", byte);
    printf(": %u of %u bytes as written\n", matching, PAGE_BYTES);
}

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    mrtInit(SystemCoreClock / 1000);
    pinsFreeSwd();
    spiInit(SCK_PIN, MOSI_PIN, MISO_PIN, SSEL_PIN, SPI_RATE, SPI_MODE_0);
    // After spiInit, which clocks the switch matrix; PIO0_0 carries MISO, not RXD.
    LPC_SWM->PINASSIGN0 = pinassign0Uart0(4, PINASSIGN_NONE);

    run();
    for (;;) {
        waitForInterrupt();
    }
}
