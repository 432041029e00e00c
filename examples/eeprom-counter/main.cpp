// A boot counter kept in a 24C02-class EEPROM at I2C address 0x50: each start reads the count,
// adds one, writes it back, polls the EEPROM until its write cycle is over and prints the count
// read back on UART0 (115200 baud, 8N1, TXD on PIO0_4): "boot 1" on an erased EEPROM, one more
// at each start after. Anything that goes wrong on the bus is printed instead.
//
// Wiring: SDA on PIO0_0 and SCL on PIO0_1 to the EEPROM's SDA and SCL, each pulled up to VDD
// (4.7 kOhm); the EEPROM's A2-A0 and WP to ground.
#include "LPC8xx.h"
#include "i2c.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t SDA_PIN = 0;
constexpr uint32_t SCL_PIN = 1;
constexpr uint32_t I2C_RATE = 100000;
constexpr uint32_t EEPROM = 0x50;
constexpr uint8_t COUNT_ADDRESS = 0x00; // 4 bytes, least significant first, inside one page
constexpr uint32_t COUNT_BYTES = 4;
constexpr uint32_t ERASED = 0xFFFFFFFF;
// The write cycle takes up to 5 ms; one probe at 100 kHz takes about 0.1 ms.
constexpr uint32_t MAX_PROBES = 500;

I2cStatus readCount(uint32_t *count) {
    uint8_t bytes[COUNT_BYTES];
    const I2cStatus status = i2cWriteRead(EEPROM, &COUNT_ADDRESS, 1, bytes, COUNT_BYTES);
    if (status != I2C_OK)
        return status;
    *count = 0;
    for (uint32_t i = COUNT_BYTES; i-- != 0;)
        *count = *count << 8 | bytes[i];
    return I2C_OK;
}

// The word address, then the count.
I2cStatus writeCount(uint32_t count) {
    uint8_t message[1 + COUNT_BYTES] = {COUNT_ADDRESS};
    for (uint32_t i = 1; i <= COUNT_BYTES; ++i, count >>= 8)
        message[i] = static_cast<uint8_t>(count);
    return i2cWrite(EEPROM, message, sizeof message);
}

// While it writes, the EEPROM does not acknowledge its address.
I2cStatus awaitWriteCycle() {
    I2cStatus status = I2C_NACK_ADDRESS;
    for (uint32_t probes = 0; status == I2C_NACK_ADDRESS && probes < MAX_PROBES; ++probes)
        status = i2cWrite(EEPROM, nullptr, 0);
    return status;
}

I2cStatus countBoot() {
    uint32_t count;
    I2cStatus status = readCount(&count);
    if (status != I2C_OK)
        return status;
    if (count == ERASED)
        count = 0;
    if ((status = writeCount(count + 1)) != I2C_OK || (status = awaitWriteCycle()) != I2C_OK ||
        (status = readCount(&count)) != I2C_OK)
        return status;
    printf("boot %u\n", count);
    return I2C_OK;
}

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    i2cInit(SDA_PIN, SCL_PIN, I2C_RATE);
    // After i2cInit, which clocks the switch matrix; PIO0_0 carries SDA, not RXD.
    LPC_SWM->PINASSIGN0 = pinassign0Uart0(4, PINASSIGN_NONE);

    const I2cStatus status = countBoot();
    if (status != I2C_OK)
        printf("no count: EEPROM at 0x50: %s\n", i2cStatusText(status));
    for (;;) {
        waitForInterrupt();
    }
}
