// The I2C master writes two bytes to the chip's own slave, reads three back after a repeated
// start and addresses nobody, all on PIO0_2 (SDA) and PIO0_3 (SCL); one loop polls STAT and
// serves the slave whenever it is pending. The results stay in `result` for the test.
#include "LPC8xx.h"
#include "pins.h"

namespace {

// The block's registers by their word index from 0x40050000.
volatile uint32_t *const i2c = reinterpret_cast<volatile uint32_t *>(0x40050000);
constexpr unsigned CFG = 0, STAT = 1, DIV = 5, MSTCTL = 8, MSTDAT = 10, SLVCTL = 16, SLVDAT = 17,
                   SLVADR0 = 18;
constexpr uint32_t MSTPENDING = 1u << 0, SLVPENDING = 1u << 8, CONTINUE = 1, START = 2, STOP = 4;
constexpr uint32_t SWM_PINASSIGN7 = 0x4000C01C, SWM_PINASSIGN8 = 0x4000C020;
constexpr uint32_t kClockI2c = 1u << 5, kResetI2c = 1u << 6;

const char give[] = "abc";
unsigned given;

} // namespace

struct Result {
    uint8_t slaveGot[2];
    uint8_t masterGot[3];
    uint8_t states[4]; // MSTSTATE after the address, after each byte written, after a NACK
    unsigned slaveCount;
} result;

namespace {

void serve(uint32_t stat) {
    switch ((stat >> 9) & 3) {
    case 1: // a byte received
        if (result.slaveCount < sizeof result.slaveGot)
            result.slaveGot[result.slaveCount++] = uint8_t(i2c[SLVDAT]);
        break;
    case 2: // a byte to send
        i2c[SLVDAT] = uint8_t(give[given++ % 3]);
        break;
    default: // the address
        break;
    }
    i2c[SLVCTL] = CONTINUE;
}

// The master's next step done, with the slave served meanwhile.
uint32_t master(uint32_t control) {
    i2c[MSTCTL] = control;
    for (;;) {
        uint32_t stat;
        while (!((stat = i2c[STAT]) & (MSTPENDING | SLVPENDING))) {
        }
        if (!(stat & SLVPENDING))
            return (stat >> 1) & 7;
        serve(stat);
    }
}

} // namespace

extern "C" __attribute__((noinline)) void i2cDone(void) {
    __asm__ volatile("" ::: "memory");
}

int main(void) {
    pinsFreeSwd();
    SET_BITS(LPC_SYSCON->SYSAHBCLKCTRL, SYSAHBCLKCTRL_IOCON);
    LPC_IOCON->PIO0_2 = LPC_IOCON->PIO0_2 | IOCON_OD;
    LPC_IOCON->PIO0_3 = LPC_IOCON->PIO0_3 | IOCON_OD;
    *reinterpret_cast<volatile uint32_t *>(SWM_PINASSIGN7) = 0x02FFFFFF;
    *reinterpret_cast<volatile uint32_t *>(SWM_PINASSIGN8) = 0xFFFFFF03;
    enableAndReset(kClockI2c, kResetI2c);
    i2c[DIV] = 4;
    i2c[SLVADR0] = 0x30 << 1;
    i2c[CFG] = 3; // master and slave
    i2c[MSTDAT] = 0x30 << 1;
    result.states[0] = uint8_t(master(START));
    i2c[MSTDAT] = 'H';
    result.states[1] = uint8_t(master(CONTINUE));
    i2c[MSTDAT] = 'i';
    result.states[2] = uint8_t(master(CONTINUE));
    i2c[MSTDAT] = 0x30 << 1 | 1;
    master(START);
    for (unsigned n = 0; n < 3; ++n) {
        result.masterGot[n] = uint8_t(i2c[MSTDAT]);
        master(n < 2 ? CONTINUE : STOP);
    }
    i2c[MSTDAT] = 0x31 << 1;
    result.states[3] = uint8_t(master(START));
    master(STOP);
    i2cDone();
    for (;;) {
        __asm__ volatile("wfi");
    }
}
