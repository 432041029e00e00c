// I2C master, polled. Every step of a transfer is a request to the block (start, continue,
// stop) followed by a wait for MSTPENDING, after which MSTSTATE tells how the step went. SCL's
// period is (DIV + 1) * (MSTSCLLOW + 2 + MSTSCLHIGH + 2) system clocks.
#include "i2c.h"

#include "LPC8xx.h"
#include "divide.h"
#include "system_LPC8xx.h"

namespace {

constexpr uint32_t MIN_PHASE = 2; // function clocks of SCL low or high at an MSTTIME field of 0
constexpr uint32_t MAX_PHASE = 9;
constexpr uint32_t MIN_PERIOD = 2 * MIN_PHASE;
constexpr uint32_t MAX_PERIOD = 2 * MAX_PHASE;
constexpr uint32_t READ_BIT = 1;
constexpr uint32_t TIMEOUTS = I2C_STAT_EVENTTIMEOUT | I2C_STAT_SCLTIMEOUT;
constexpr uint32_t MASTER_ON = I2C_CFG_MSTEN | I2C_CFG_TIMEOUTEN;

const char *const STATUS_TEXT[] = {
    "ok", "no answer", "byte refused", "arbitration lost", "start/stop error", "bus time-out"};

// Waits for the step just requested and returns how it went: I2C_OK when the master reached
// `expected`. A lost arbitration, a start/stop error and a time-out leave the master idle; the
// time-out is cleared by taking the master and the time-out through their reset.
I2cStatus awaitState(uint32_t expected) {
    uint32_t stat;
    do {
        stat = LPC_I2C->STAT;
        if ((stat & TIMEOUTS) != 0) {
            LPC_I2C->CFG = 0;
            LPC_I2C->CFG = MASTER_ON;
            return I2C_TIMEOUT;
        }
    } while ((stat & I2C_STAT_MSTPENDING) == 0);
    if ((stat & I2C_STAT_MSTARBLOSS) != 0) {
        LPC_I2C->STAT = I2C_STAT_MSTARBLOSS;
        return I2C_ARBITRATION_LOST;
    }
    if ((stat & I2C_STAT_MSTSTSTPERR) != 0) {
        LPC_I2C->STAT = I2C_STAT_MSTSTSTPERR;
        return I2C_START_STOP_ERROR;
    }
    const uint32_t state = (stat >> I2C_STAT_MSTSTATE_SHIFT) & I2C_STAT_MSTSTATE_MASK;
    if (state == expected)
        return I2C_OK;
    if (state == I2C_MSTSTATE_NACK_ADDRESS)
        return I2C_NACK_ADDRESS;
    if (state == I2C_MSTSTATE_NACK_DATA)
        return I2C_NACK_DATA;
    return I2C_START_STOP_ERROR; // the master left the transfer on its own
}

I2cStatus start(uint32_t addressAndDirection, uint32_t expected) {
    LPC_I2C->MSTDAT = addressAndDirection;
    LPC_I2C->MSTCTL = I2C_MSTCTL_MSTSTART;
    return awaitState(expected);
}

// A transfer that went well or met a NACK still holds the bus: a stop frees it.
I2cStatus finish(I2cStatus status) {
    if (status != I2C_OK && status != I2C_NACK_ADDRESS && status != I2C_NACK_DATA)
        return status;
    LPC_I2C->MSTCTL = I2C_MSTCTL_MSTSTOP;
    const I2cStatus stopped = awaitState(I2C_MSTSTATE_IDLE);
    return status != I2C_OK ? status : stopped;
}

} // namespace

LPC_API_BEGIN

void i2cInit(uint32_t sdaPin, uint32_t sclPin, uint32_t rate) {
    enableAndReset(SYSAHBCLKCTRL_I2C | SYSAHBCLKCTRL_SWM | SYSAHBCLKCTRL_IOCON, PRESETCTRL_I2C);
    // Open-drain before the pads take the function, so that neither ever drives high.
    SET_BITS(ioconPin(sdaPin), IOCON_OD);
    SET_BITS(ioconPin(sclPin), IOCON_OD);
    LPC_SWM->PINASSIGN7 = pinassignWith(LPC_SWM->PINASSIGN7, PINASSIGN7_I2C_SDA_SHIFT, sdaPin);
    LPC_SWM->PINASSIGN8 = pinassignWith(LPC_SWM->PINASSIGN8, PINASSIGN8_I2C_SCL_SHIFT, sclPin);

    // The fewest system clocks per SCL period that keep to the rate, then the smallest divider
    // that lets MSTTIME cover them, then the function clocks per period that divider needs.
    const uint32_t clocks = divideOrZero(SystemCoreClock - 1, rate) + 1;
    const uint32_t divider = (clocks + MAX_PERIOD - 1) / MAX_PERIOD;
    uint32_t period = (clocks - 1) / divider + 1;
    if (period < MIN_PERIOD)
        period = MIN_PERIOD;
    const uint32_t low = (period + 1) / 2;
    LPC_I2C->DIV = divider - 1;
    LPC_I2C->MSTTIME = (low - MIN_PHASE) | (period - low - MIN_PHASE)
                                               << I2C_MSTTIME_MSTSCLHIGH_SHIFT;
    LPC_I2C->CFG = MASTER_ON;
}

I2cStatus i2cWriteRead(uint32_t address, const uint8_t *writeData, uint32_t writeLength,
                       uint8_t *readData, uint32_t readLength) {
    const uint32_t addressByte = (address & 0x7F) << 1;
    I2cStatus status = I2C_OK;
    if (writeLength != 0 || readLength == 0) {
        status = start(addressByte, I2C_MSTSTATE_TRANSMIT_READY);
        for (uint32_t i = 0; status == I2C_OK && i < writeLength; ++i) {
            LPC_I2C->MSTDAT = writeData[i];
            LPC_I2C->MSTCTL = I2C_MSTCTL_MSTCONTINUE;
            status = awaitState(I2C_MSTSTATE_TRANSMIT_READY);
        }
    }
    if (status == I2C_OK && readLength != 0) {
        status = start(addressByte | READ_BIT, I2C_MSTSTATE_RECEIVE_READY);
        for (uint32_t i = 0; status == I2C_OK;) {
            readData[i] = static_cast<uint8_t>(LPC_I2C->MSTDAT);
            if (++i == readLength)
                break;
            LPC_I2C->MSTCTL = I2C_MSTCTL_MSTCONTINUE; // acknowledges the byte just read
            status = awaitState(I2C_MSTSTATE_RECEIVE_READY);
        }
    }
    return finish(status); // the stop leaves the last byte received unacknowledged
}

const char *i2cStatusText(I2cStatus status) {
    return status < sizeof STATUS_TEXT / sizeof STATUS_TEXT[0] ? STATUS_TEXT[status] : "unknown";
}

I2cStatus i2cWrite(uint32_t address, const uint8_t *data, uint32_t length) {
    return i2cWriteRead(address, data, length, nullptr, 0);
}

I2cStatus i2cRead(uint32_t address, uint8_t *data, uint32_t length) {
    return i2cWriteRead(address, nullptr, 0, data, length);
}

LPC_API_END
