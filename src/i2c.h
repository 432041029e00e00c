#pragma once

#include "linkage.h"

#include <stdint.h>

// What a transfer ended with. After any of them the master is idle and ready for the next.
enum I2cStatus : uint32_t {
    I2C_OK = 0,
    I2C_NACK_ADDRESS = 1,     // no device answered the address; a stop followed
    I2C_NACK_DATA = 2,        // the device refused a byte written to it; a stop followed
    I2C_ARBITRATION_LOST = 3, // another master won the bus
    I2C_START_STOP_ERROR = 4, // a start or stop where none belonged
    I2C_TIMEOUT = 5,          // the bus stood still, or SCL was held low, too long
};

LPC_API_BEGIN

// Resets the I2C block and makes it a bus master on SDA at PIO0_<sdaPin> and SCL at
// PIO0_<sclPin> (0 to 5 on the LPC810), both pads open-drain; the bus needs pull-ups. SCL runs
// at most at `rate` Hz (slower by what the bus's rise times and clock stretching take), with the
// low time no shorter than the high time. Valid for SystemCoreClock / 1179648 <= rate <=
// SystemCoreClock / 4; a faster rate gives SystemCoreClock / 4. The time-out flags a bus that
// stands still or an SCL held low for 65536 I2C function clocks, more than 3640 SCL periods: a
// stuck bus ends a transfer with I2C_TIMEOUT rather than a hang.
void i2cInit(uint32_t sdaPin, uint32_t sclPin, uint32_t rate);

// Start, the 7-bit `address` with the write bit, `length` bytes from `data`, stop. With length 0
// only the address is sent: a probe, for instance to poll an EEPROM until its write cycle ends.
I2cStatus i2cWrite(uint32_t address, const uint8_t *data, uint32_t length);

// Start, `address` with the read bit, `length` bytes received into `data`, each acknowledged but
// the last, stop. A length of 0 is i2cWrite with no bytes.
I2cStatus i2cRead(uint32_t address, uint8_t *data, uint32_t length);

// i2cWrite's start and bytes, then a repeated start and i2cRead's bytes and stop: a register
// read from a device that takes the register's number first. A write of 0 bytes leaves only the
// read, a read of 0 bytes only the write.
I2cStatus i2cWriteRead(uint32_t address, const uint8_t *writeData, uint32_t writeLength,
                       uint8_t *readData, uint32_t readLength);

// A few words for `status`, for messages: "no answer" for I2C_NACK_ADDRESS, and so on.
const char *i2cStatusText(I2cStatus status);

LPC_API_END
