// A hobby servo on PIO0_2: a 50 Hz pulse of 1000 to 2000 us from the SCT, its width following
// the number of microseconds typed on UART0 (115200 baud, 8N1, RXD on PIO0_0, TXD on PIO0_4),
// one value a line ("1500\n"). A value outside the range or a line that is no number is
// refused with a message, an empty line skipped; the pulse starts at 1500 us, the centre.
//
// Wiring: PIO0_2 to the servo's signal wire; the servo's supply apart from the chip's, the
// grounds joined. PIO0_2 is SWDIO until pinsFreeSwd.
#include "pins.h"
#include "printf.h"
#include "sct.h"
#include "system_LPC8xx.h"
#include "uart.h"

namespace {

constexpr uint32_t SERVO_PIN = 2;
constexpr uint32_t TXD_PIN = 4, RXD_PIN = 0;
constexpr uint32_t BAUD_RATE = 115200;
constexpr uint32_t FRAME_RATE = 50;
constexpr uint32_t MIN_US = 1000, MAX_US = 2000, CENTRE_US = 1500;
constexpr uint32_t MAX_DIGITS = 9;

enum class Line { kEmpty, kNumber, kOther };

// The next line, a number of up to MAX_DIGITS digits with spaces around it or something else;
// "\r\n" ends a line as "\n" and "\r" do.
Line readLine(uint32_t &value) {
    value = 0;
    uint32_t digits = 0;
    bool other = false, spaceAfter = false;
    char c = uart0ReceiveChar();
    while (c == '\n')
        c = uart0ReceiveChar(); // the end of the line before, after its '\r'
    for (; c != '\n' && c != '\r'; c = uart0ReceiveChar()) {
        if (c == ' ' || c == '\t') {
            spaceAfter = digits != 0;
        } else if (c >= '0' && c <= '9' && digits < MAX_DIGITS && !spaceAfter) {
            value = value * 10 + uint32_t(c - '0');
            ++digits;
        } else {
            other = true;
        }
    }
    if (other)
        return Line::kOther;
    return digits != 0 ? Line::kNumber : Line::kEmpty;
}

} // namespace

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(BAUD_RATE);
    pinsUart0(TXD_PIN, RXD_PIN);
    pinsFreeSwd();
    sctPwmInit(SERVO_PIN, FRAME_RATE);
    const uint32_t cyclesPerUs = SystemCoreClock / 1000000;
    sctPwmSetHigh(CENTRE_US * cyclesPerUs);

    for (;;) {
        uint32_t us = 0;
        const Line line = readLine(us);
        if (line == Line::kEmpty)
            continue;
        if (line == Line::kOther) {
            printf("not a number of microseconds\n");
        } else if (us < MIN_US || us > MAX_US) {
            printf("%u us is outside %u to %u us\n", unsigned(us), unsigned(MIN_US),
                   unsigned(MAX_US));
        } else {
            sctPwmSetHigh(us * cyclesPerUs);
            printf("pulse %u us\n", unsigned(us));
        }
    }
}
