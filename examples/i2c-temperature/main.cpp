// Reads an LM75-class temperature sensor at I2C address 0x48 once a second and prints the
// temperature on UART0 (115200 baud, 8N1, TXD on PIO0_4) in half degrees: "21.5 C", "-0.5 C".
// A sensor that does not answer gives a line that says so, and the next second tries again.
//
// Wiring: SDA on PIO0_0 and SCL on PIO0_1 to the sensor's SDA and SCL, each pulled up to VDD
// (4.7 kOhm); the sensor's A2-A0 to ground.
#include "LPC8xx.h"
#include "i2c.h"
#include "mrt.h"
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t SDA_PIN = 0;
constexpr uint32_t SCL_PIN = 1;
constexpr uint32_t I2C_RATE = 100000;
constexpr uint32_t SENSOR = 0x48;
constexpr uint8_t TEMPERATURE_REGISTER = 0;
constexpr uint32_t PERIOD_MS = 1000;

// The temperature register holds a two's complement value in its top 9 bits: half degrees.
void printTemperature(const uint8_t reading[2]) {
    const int32_t halves = static_cast<int16_t>(reading[0] << 8 | reading[1]) >> 7;
    const uint32_t magnitude = static_cast<uint32_t>(halves < 0 ? -halves : halves);
    printf("%s%u.%u C\n", halves < 0 ? "-" : "", magnitude >> 1, (magnitude & 1) * 5);
}

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    mrtInit(SystemCoreClock / 1000);
    i2cInit(SDA_PIN, SCL_PIN, I2C_RATE);
    // After i2cInit, which clocks the switch matrix; PIO0_0 carries SDA, not RXD.
    LPC_SWM->PINASSIGN0 = pinassign0Uart0(4, PINASSIGN_NONE);

    // Against the running tick count, so that the readings keep to the second however long
    // each takes; the core sleeps between ticks.
    for (uint32_t due = 0;; due += PERIOD_MS) {
        while (static_cast<int32_t>(mrt_counter - due) < 0)
            waitForInterrupt();
        uint8_t reading[2];
        const I2cStatus status = i2cWriteRead(SENSOR, &TEMPERATURE_REGISTER, 1, reading, 2);
        if (status == I2C_OK)
            printTemperature(reading);
        else
            printf("no temperature: sensor at 0x48: %s\n", i2cStatusText(status));
    }
}
